// The windowed form of the runtime's message boxes, installed when the dialog library is first
// asked for its entry table.
#pragma once

namespace pendrel::gui::ui {

// Makes the library's message boxes the runtime's windowed form.
void installMessageBoxes();

}  // namespace pendrel::gui::ui
