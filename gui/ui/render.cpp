/*
 * Renders a widget off screen into a PNG file, running an optional callback between showing and
 * grabbing.
 */
#include "gui/ui/render.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace pendrel::gui::ui {

void renderToPng(QWidget& window, const char* pngPath, const std::function<void()>& whenShown) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  if (whenShown) whenShown();
  // Grabbed after the callback, so its changes are in the picture.
  const QPixmap picture = window.grab();
  window.hide();
  if (!picture.save(QString::fromUtf8(pngPath), "PNG"))
    throw std::runtime_error(std::string("Cannot write the picture ") + pngPath + ".");
}

}  // namespace pendrel::gui::ui
