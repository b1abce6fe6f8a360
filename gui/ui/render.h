// Drawing a window into a PNG file without a screen, so people can look at a dialog.
#pragma once

#include <functional>

class QWidget;

namespace pendrel::gui::ui {

// Shows the top-level `window` off the screen (which fills, lays out and paints it), runs
// `whenShown` if given, draws the window and writes the picture to the PNG file `pngPath`
// (UTF-8). Raises std::runtime_error when the file cannot be written.
void renderToPng(QWidget& window, const char* pngPath, const std::function<void()>& whenShown = {});

}  // namespace pendrel::gui::ui
