// The standard picture interfaces. IPictureDisp (declared with the other standard interfaces in
// com.h) is what hosts receive; IPicture is its vtable side. Pictures here are bitmaps whose
// image is held as PNG bytes: SaveAsFile writes those bytes to a file (a file path takes the place
// of a stream on this platform), and Handle is a number that stands for the image.
#pragma once

#include "pendrel/com.h"
#include "pendrel/com_util.h"

using OLE_HANDLE = uint32_t;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

inline constexpr IID IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

enum PICTYPE : SHORT { PICTYPE_UNINITIALIZED = -1, PICTYPE_NONE = 0, PICTYPE_BITMAP = 1 };

// The dispatch identifiers of the picture's properties in the standard library.
inline constexpr DISPID DISPID_PICT_HANDLE = 0;
inline constexpr DISPID DISPID_PICT_TYPE = 3;
inline constexpr DISPID DISPID_PICT_WIDTH = 4;
inline constexpr DISPID DISPID_PICT_HEIGHT = 5;

struct IPicture : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) = 0;
  // Writes the image (PNG) to the file `path` (UTF-16) and gives the number of bytes written.
  virtual HRESULT STDMETHODCALLTYPE SaveAsFile(LPCOLESTR path, BOOL fSaveMemCopy, LONG* pCbSize) = 0;
};

namespace pendrel {
template <>
inline constexpr GUID uuidof_v<IPicture> = IID_IPicture;
}  // namespace pendrel
