// The project's logo, the picture a window shows where it has none of its own.
#pragma once

#include <QPixmap>

class QWidget;

namespace pendrel::gui::ui {

// The logo drawn `side` pixels square, sharp at the device pixel ratio of `widget` (1 without one).
QPixmap logo(int side, const QWidget* widget);

}  // namespace pendrel::gui::ui
