/*
 * Draws the catalogue's icons once through the dialog library and hands each request a new picture
 * object sharing the drawn image, so the PNG bytes are held once however many pictures hosts keep.
 */
#include "links/icon_pictures.h"

#include <memory>
#include <vector>

#include "base/errors.h"
#include "gui/dialog_layer.h"
#include "links/catalogue.h"
#include "links/picture_object.h"
#include "pendrel/text.h"

namespace pendrel::links {
namespace {

constexpr int kIconPixels = 16;

std::vector<std::shared_ptr<const PictureImage>> drawPictures() {
  const gui::DialogTable& library = gui::dialogLibrary();
  std::vector<std::shared_ptr<const PictureImage>> list;
  for (int i = 0; i < kIconCount; ++i) {
    auto image = std::make_shared<PictureImage>();
    std::string error;
    // Stops at the first icon that fails, raising the library's UTF-8 reason as ANSI text.
    if (!library.linkIconPng(i, kIconPixels, &image->png, &error)) throw Error(text::utf8ToAnsi(error));
    image->pixels = kIconPixels;
    // Handles count from 1, so icon 0 has handle 1.
    image->handle = static_cast<uint32_t>(i + 1);
    list.push_back(std::move(image));
  }
  return list;
}

// Unguarded, like every process-wide list the user-interface thread alone uses.
std::vector<std::shared_ptr<const PictureImage>>& pictures() {
  static std::vector<std::shared_ptr<const PictureImage>> list;
  // A failed draw leaves the list empty, so the next request tries again; an index of 0 or more
  // draws before its range is checked.
  if (list.empty()) list = drawPictures();
  return list;
}

}  // namespace

ComPtr<IPictureDisp> IconPicture(int index) {
  if (index < 0) return {};
  auto& list = pictures();
  if (static_cast<std::size_t>(index) >= list.size()) return {};
  return MakePicture(list[static_cast<std::size_t>(index)]);
}

}  // namespace pendrel::links
