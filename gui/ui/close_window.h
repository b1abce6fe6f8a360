// Closing a window by its id without waiting for it: a top-level widget of this process gets a
// close request through Qt's event queue; a window of another X11 client gets the window
// manager's delete request (WM_DELETE_WINDOW), when it takes part in that protocol.
#pragma once

#include <cstdint>

namespace pendrel::gui::ui {

void closeWindow(uint32_t window);

}  // namespace pendrel::gui::ui
