#include "links/ui/link_icons.h"

#include <QCoreApplication>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <stdexcept>

inline void initLinkIconResources() { Q_INIT_RESOURCE(link_icons); }

namespace pendrel::links::ui {
namespace {

// Our drawing for each index, and the theme name that may stand in for it (empty: none fits).
struct IconSource {
  const char* file;
  const char* themeName;
};
constexpr std::array<IconSource, 26> kSources = {{
    {"00-directory", "x-office-address-book"}, {"01-book", ""},
    {"02-bulb", ""},                           {"03-calc", "accessories-calculator"},
    {"04-sheet", "x-office-document"},         {"05-sheets", ""},
    {"06-world", "text-html"},                 {"07-graph", ""},
    {"08-question", "dialog-question"},        {"09-books", ""},
    {"10-mail", "mail-message-new"},           {"11-sound", "audio-x-generic"},
    {"12-table", "x-office-spreadsheet"},      {"13-tool", "applications-utilities"},
    {"14-video", "video-x-generic"},           {"15-folder", "folder"},
    {"16-assist", ""},                         {"17-extension", ""},
    {"18-search", "system-search"},            {"19-help", "help-browser"},
    {"20-note", ""},                           {"21-winhelp", "help-contents"},
    {"22-handshake", ""},                      {"23-flask", "applications-science"},
    {"24-hat", ""},                            {"25-gear", "preferences-system"},
}};

const IconSource& sourceOf(int index) {
  if (index < 0 || index >= static_cast<int>(kSources.size())) throw std::runtime_error("No such icon.");
  return kSources[static_cast<std::size_t>(index)];
}

QString drawingOf(int index) {
  static const bool loaded = (initLinkIconResources(), true);
  (void)loaded;
  return QStringLiteral(":/link-icons/%1.svg").arg(QLatin1String(sourceOf(index).file));
}

QImage drawn(int index, int pixels) {
  QSvgRenderer svg(drawingOf(index));
  if (!svg.isValid()) throw std::runtime_error("An icon drawing cannot be read.");
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  return image;
}

}  // namespace

// Where the host runs Qt itself (its application object outlives the library's use), the
// desktop theme's icon stands in for ours. When the library made the application, Qt's theme
// icon loader must stay untouched: its clean-up at process exit faults after the library's
// application object is destroyed, so our drawings are used.
bool themeUsable() {
  static const bool usable = [] {
    const char* force = std::getenv("PENDREL_ICON_THEME");
    if (force && *force) return std::string(force) == "1";
    // The application object the dialog library makes for a host without one is named so.
    return QCoreApplication::applicationName() != QLatin1String("Pendrel02");
  }();
  return usable;
}

QIcon LinkIcon(int index) {
  QIcon own;
  for (int pixels : {16, 24, 32, 48}) own.addPixmap(QPixmap::fromImage(drawn(index, pixels)));
  const char* theme = sourceOf(index).themeName;
  return *theme && themeUsable() ? QIcon::fromTheme(QLatin1String(theme), own) : own;
}

QImage LinkIconImage(int index, int pixels) {
  const char* theme = sourceOf(index).themeName;
  if (*theme && themeUsable() && QIcon::hasThemeIcon(QLatin1String(theme)))
    return QIcon::fromTheme(QLatin1String(theme)).pixmap(pixels, pixels).toImage();
  return drawn(index, pixels);
}

QByteArray LinkIconPng(int index, int pixels) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!LinkIconImage(index, pixels).save(&buffer, "PNG")) throw std::runtime_error("An icon cannot be written.");
  return bytes;
}

void RenderLinkIconSheet(int pixels, const char* pngPath) {
  constexpr int kColumns = 6;
  const int cellWidth = pixels + 110, cellHeight = std::max(pixels, 16) + 8;
  const int rows = (static_cast<int>(kSources.size()) + kColumns - 1) / kColumns;
  QImage sheet(kColumns * cellWidth + 8, rows * cellHeight + 8, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  for (int i = 0; i < static_cast<int>(kSources.size()); ++i) {
    const int x = 4 + (i % kColumns) * cellWidth, y = 4 + (i / kColumns) * cellHeight;
    painter.drawImage(x, y + (cellHeight - 8 - pixels) / 2, LinkIconImage(i, pixels));
    painter.drawText(QRect(x + pixels + 6, y, cellWidth - pixels - 6, cellHeight - 8), Qt::AlignVCenter,
                     QLatin1String(sourceOf(i).file));
  }
  painter.end();
  if (!sheet.save(QString::fromUtf8(pngPath), "PNG"))
    throw std::runtime_error(std::string("Cannot write the picture ") + pngPath + ".");
}

}  // namespace pendrel::links::ui
