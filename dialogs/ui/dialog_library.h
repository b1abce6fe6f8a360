// Pieces of the dialog library that its entry table gathers.
#pragma once

namespace pendrel::dialogs::ui {

// Makes the library's message boxes the runtime's windowed form.
void installMessageBoxes();

}  // namespace pendrel::dialogs::ui
