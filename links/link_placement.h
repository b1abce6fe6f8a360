// Where the link selection dialog goes: centred on its owner, or where the user left it when the
// stored placement was written on a screen of the same pixels per inch, and always on the
// desktop. The stored value is "left,top,width,height,ppi,Normal|Min|Max". No window system here.
#pragma once

#include <string>

namespace pendrel::links {

struct PlacementRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PlacementRect&) const = default;
};

enum class WindowState { Normal, Min, Max };

struct Placement {
  PlacementRect rect;
  WindowState state = WindowState::Normal;
};

// The position centring a dialog of that size on `owner`, kept inside the screen.
PlacementRect CentreOn(const PlacementRect& owner, int screenWidth, int screenHeight, int width, int height);

// `centred` is the dialog centred on its owner, its size in pixels at 96 pixels per inch;
// `desktop` bounds all monitors.
Placement RestorePlacement(const std::string& stored, const PlacementRect& centred, int screenPpi,
                           const PlacementRect& desktop);

std::string FormatPlacement(const PlacementRect& rect, int screenPpi, WindowState state);

}  // namespace pendrel::links
