#include "gui/ui/logo.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

// The drawing is compiled into a static library, whose resources are registered by hand (and
// outside any namespace, as Qt's macro needs).
static void registerLogoResource() { Q_INIT_RESOURCE(logo); }

namespace pendrel::gui::ui {

QPixmap logo(int side, const QWidget* widget) {
  static const bool registered = (registerLogoResource(), true);
  (void)registered;
  const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer svg(QStringLiteral(":/pendrel/logo.svg"));
  QPainter painter(&pixmap);
  svg.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace pendrel::gui::ui
