// A bitmap picture object for hosts: IPictureDisp for late binding (Handle, Type, Width, Height
// and SaveAsFile by name) and IPicture for the vtable. It shares its PNG bytes with the list the
// pictures come from and keeps the module loaded while a host holds it.
#pragma once

#include <memory>
#include <string>

#include "pendrel/picture.h"

namespace pendrel::links {

struct PictureImage {
  std::string png;   // the image file's bytes
  int pixels = 0;    // width and height at 96 pixels per inch
  uint32_t handle = 0;
};

// A new picture object holding one reference, answering IPictureDisp.
ComPtr<IPictureDisp> MakePicture(std::shared_ptr<const PictureImage> image);

// HIMETRIC (hundredths of a millimetre) of a length in pixels at 96 pixels per inch.
constexpr LONG HimetricOf(int pixels) { return static_cast<LONG>((pixels * 2540 + 48) / 96); }

}  // namespace pendrel::links
