// What every dialog of the library shares: the application object, sizes designed in pixels at
// 96 pixels per inch, and ownership by a host's X11 window.
#pragma once

#include <cstdint>

class QWidget;

namespace pendrel::gui::ui {

// Makes sure a QApplication exists, creating one on this thread when the host has none. Raises
// std::runtime_error when none can be had (the display does not open, or the host runs a
// non-widget application object).
void ensureApplication();

// A size in pixels at 96 pixels per inch, scaled to the screen's logical resolution.
int designPixels(int pixels, const QWidget* widget);

// Makes the top-level `dialog` transient for the X11 window `owner` (0: none), so the window
// manager keeps it above its owner, and centres it on that window.
void attachToOwner(QWidget* dialog, uint32_t owner);

}  // namespace pendrel::gui::ui
