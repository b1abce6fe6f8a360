/*
 * Computes the selection dialog's rectangle from its owner, the screen's pixels per inch and a
 * stored "left,top,width,height,ppi,state" text, and writes that text back; FormatPlacement's
 * output is what RestorePlacement reads.
 */
#include "links/link_placement.h"

#include <algorithm>
#include <charconv>

#include "pendrel/ascii.h"
#include "support/launch.h"

namespace pendrel::links {
namespace {

int integerOr(const std::string& token, int fallback) {
  int value = 0;
  const char* first = token.data() + (!token.empty() && token[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, token.data() + token.size(), value);
  // The whole token must parse: "", "+", "12px" and values beyond int all give the fallback; a
  // leading plus or minus sign is accepted.
  return !token.empty() && error == std::errc() && end == token.data() + token.size() ? value : fallback;
}

// Rounds pixels*ppi/96 to the nearest in 64 bits: 401 pixels at 120 ppi give (96240+96)/192 = 501.
int scaled(int pixels, int ppi) { return static_cast<int>((static_cast<long long>(pixels) * ppi * 2 + 96) / 192); }

// Pulls a span back inside [low, high): first off the far edge, then off the near one.
int keptInside(int start, int size, int low, int high) {
  // A span larger than the range ends at low; start 1900 with size 400 in [0,1920) moves to 1520.
  if (start + size > high) start = high - size;
  if (start < low) start = low;
  return start;
}

}  // namespace

PlacementRect CentreOn(const PlacementRect& owner, int screenWidth, int screenHeight, int width, int height) {
  PlacementRect r{0, 0, width, height};
  // An owner at left 100, width 800 and a dialog 400 wide give left (100+900-400)/2 = 300.
  r.left = (owner.left + (owner.left + owner.width) - width) / 2;
  r.top = (owner.top + (owner.top + owner.height) - height) / 2;
  // A dialog wider or taller than the screen is put at 0 on that axis.
  r.left = std::max(0, std::min(screenWidth - width, r.left));
  r.top = std::max(0, std::min(screenHeight - height, r.top));
  return r;
}

Placement RestorePlacement(const std::string& stored, const PlacementRect& centred, int screenPpi,
                           const PlacementRect& desktop) {
  PlacementRect r = centred;
  // Only the size is scaled; left and top stay as centred.
  if (screenPpi != 96) {
    r.width = scaled(r.width, screenPpi);
    r.height = scaled(r.height, screenPpi);
  }
  std::string list = stored;
  const int left = integerOr(support::NextToken(list), r.left);
  const int top = integerOr(support::NextToken(list), r.top);
  const int width = integerOr(support::NextToken(list), r.width);
  const int height = integerOr(support::NextToken(list), r.height);
  // A missing ppi gives 0, which never matches, so such a stored text keeps only its state.
  const int ppi = integerOr(support::NextToken(list), 0);
  const std::string word = support::NextToken(list);
  Placement p;
  if (ascii::equalFolded(word, "Min")) p.state = WindowState::Min;
  if (ascii::equalFolded(word, "Max")) p.state = WindowState::Max;
  // A minimised or maximised state keeps the centred rectangle; only a normal window stored at the
  // same ppi goes back where it was left.
  if (ppi != 0 && ppi == screenPpi && p.state == WindowState::Normal) r = {left, top, width, height};
  r.left = keptInside(r.left, r.width, desktop.left, desktop.left + desktop.width);
  r.top = keptInside(r.top, r.height, desktop.top, desktop.top + desktop.height);
  p.rect = r;
  return p;
}

std::string FormatPlacement(const PlacementRect& rect, int screenPpi, WindowState state) {
  const char* word = state == WindowState::Min ? "Min" : state == WindowState::Max ? "Max" : "Normal";
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.width) + "," +
         std::to_string(rect.height) + "," + std::to_string(screenPpi) + "," + word;
}

}  // namespace pendrel::links
