// IconPictures: the process-wide list of the catalogue's 26 icon pictures, drawn once by the
// dialog library (the desktop theme's icon where it has one for the meaning, else ours) on the
// first request and kept until the module unloads.
#pragma once

#include "pendrel/com_util.h"

namespace pendrel::links {

// A new picture object for the icon at `index`; none for -1 or an index beyond the list.
// Raises the dialog library's error when the pictures cannot be drawn (no display).
ComPtr<IPictureDisp> IconPicture(int index);

}  // namespace pendrel::links
