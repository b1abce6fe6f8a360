/*
 * Serves a shared PNG image to hosts as a picture object answering IPictureDisp and IPicture on
 * one reference count. Late-bound calls go through a fixed table of five names and a hand-written
 * Invoke that reports the same handle, bitmap type and HIMETRIC size as the vtable getters, and
 * passes SaveAsFile on to the vtable method. Each object counts itself with the COM server, when
 * there is one, for its whole life.
 */
#include "links/picture_object.h"

#include <atomic>
#include <fstream>

#include "frame/server.h"
#include "pendrel/ascii.h"
#include "pendrel/text.h"

namespace pendrel::links {
namespace {

// Invoke tells SaveAsFile apart from the picture properties by this id.
constexpr DISPID kSaveAsFileId = 0x60020000;

struct Member {
  const char* name;
  DISPID id;
};
constexpr Member kMembers[] = {{"Handle", DISPID_PICT_HANDLE},
                               {"Type", DISPID_PICT_TYPE},
                               {"Width", DISPID_PICT_WIDTH},
                               {"Height", DISPID_PICT_HEIGHT},
                               {"SaveAsFile", kSaveAsFileId}};

class TBitmapPicture final : public IPictureDisp, public IPicture {
 public:
  explicit TBitmapPicture(std::shared_ptr<const PictureImage> image) : image_(std::move(image)) {
    if (frame::comServer()) frame::comServer()->objectCreated();
  }
  ~TBitmapPicture() {
    if (frame::comServer()) frame::comServer()->objectDestroyed();
  }

  // IUnknown (both vtables share one count)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown and IDispatch both answer through the IPictureDisp base, so every query for them
    // yields the same pointer.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IPictureDisp)
      *ppv = static_cast<IPictureDisp*>(this);
    else if (riid == IID_IPicture)
      *ppv = static_cast<IPicture*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count read here, not the member, is returned, since the object may already be deleted.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // IDispatch: a fixed member table; there is no type description to hand out.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      const std::string name = names[i] ? text::toAnsi(names[i]) : std::string();
      for (const Member& m : kMembers)
        if (i == 0 && ascii::equalFolded(name, m.name)) ids[i] = m.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    const UINT argc = params ? params->cArgs : 0;
    if (id == kSaveAsFileId) {
      if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
      if (argc < 1) return DISP_E_BADPARAMCOUNT;
      // DISPPARAMS lists arguments last first, so the path is the last entry; further arguments
      // are ignored.
      const VARIANT& path = params->rgvarg[argc - 1];
      // No conversion is tried: a path passed by reference or as another type is refused.
      if (path.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      LONG size = 0;
      const HRESULT hr = SaveAsFile(path.bstrVal, TRUE, &size);
      if (SUCCEEDED(hr) && result) {
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = size;
      }
      return hr;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // Width and Height share one pixels value: 16 pixels give (40640+48)/96 = 423.
    if (argc != 0) return DISP_E_BADPARAMCOUNT;
    LONG value = 0;
    switch (id) {
      case DISPID_PICT_HANDLE: value = static_cast<LONG>(image_->handle); break;
      case DISPID_PICT_TYPE: value = PICTYPE_BITMAP; break;
      case DISPID_PICT_WIDTH:
      case DISPID_PICT_HEIGHT: value = HimetricOf(image_->pixels); break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
      VariantClear(result);
      result->vt = VT_I4;
      result->lVal = value;
    }
    return S_OK;
  }

  // IPicture
  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) override {
    if (!pHandle) return E_POINTER;
    *pHandle = image_->handle;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) override {
    if (!pType) return E_POINTER;
    *pType = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) override {
    if (!pWidth) return E_POINTER;
    *pWidth = HimetricOf(image_->pixels);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) override {
    if (!pHeight) return E_POINTER;
    *pHeight = HimetricOf(image_->pixels);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveAsFile(LPCOLESTR path, BOOL, LONG* pCbSize) override {
    if (!path) return E_POINTER;
    // An existing file at the path is emptied before the bytes are written.
    std::ofstream out(text::toUtf8(path), std::ios::binary | std::ios::trunc);
    if (!out.write(image_->png.data(), static_cast<std::streamsize>(image_->png.size())) || !out.flush())
      return E_FAIL;
    if (pCbSize) *pCbSize = static_cast<LONG>(image_->png.size());
    return S_OK;
  }

 private:
  // Starts at 1 for the reference MakePicture hands to its caller.
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<const PictureImage> image_;
};

}  // namespace

ComPtr<IPictureDisp> MakePicture(std::shared_ptr<const PictureImage> image) {
  // attach takes over the constructor's reference rather than adding one.
  return ComPtr<IPictureDisp>::attach(new TBitmapPicture(std::move(image)));
}

}  // namespace pendrel::links
