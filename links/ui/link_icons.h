// The 26 catalogue icons: our own drawings (SVG, built into the library), each replaced by the
// desktop theme's icon where the theme has one of the freedesktop name that fits its meaning.
#pragma once

#include <QIcon>
#include <QImage>

namespace pendrel::links::ui {

// The icon at `index` (0..25), drawn crisp at any device pixel ratio.
QIcon LinkIcon(int index);
// The icon drawn `pixels` square.
QImage LinkIconImage(int index, int pixels);
// The same as PNG bytes.
QByteArray LinkIconPng(int index, int pixels);
// All 26, `pixels` square, in a grid with each index and name, to a PNG file.
void RenderLinkIconSheet(int pixels, const char* pngPath);

}  // namespace pendrel::links::ui
