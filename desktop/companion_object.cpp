#include "desktop/companion_object.h"

#include <exception>
#include <string>

#include "desktop/recent_list.h"
#include "pendrel/text.h"

namespace pendrel::desktop {
namespace {

// Failures leave as a status with an error record naming the companion.
HRESULT failed(const std::exception& e) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    const std::u16string description = text::fromUtf8(e.what());
    create->SetGUID(dialogs::IID_IDesktopCompanion);
    create->SetSource(const_cast<LPOLESTR>(u"PendrelDesktop.Companion"));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return E_FAIL;
}

template <class Body>
HRESULT guarded(Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const std::exception& e) {
    return failed(e);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

std::atomic<long>& liveCount() {
  static std::atomic<long> count{0};
  return count;
}

std::string numericVersionText(int major, int minor) {
  return "Version " + std::to_string(major) + "." + std::to_string(minor < 0 ? 0 : minor);
}

std::string yearsText(int first, int last) {
  return "\u00A9 " + (first < last ? std::to_string(first) + "-" + std::to_string(last) : std::to_string(last));
}

TDesktopCompanion::TDesktopCompanion() { ++liveCount(); }
TDesktopCompanion::~TDesktopCompanion() { --liveCount(); }

HRESULT TDesktopCompanion::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == dialogs::IID_IDesktopCompanion) {
    *ppv = static_cast<dialogs::IDesktopCompanion*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG TDesktopCompanion::AddRef() { return ++refs_; }

ULONG TDesktopCompanion::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;  // closes the splash
  return left;
}

HRESULT TDesktopCompanion::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT TDesktopCompanion::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT TDesktopCompanion::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT TDesktopCompanion::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT TDesktopCompanion::startSplash(const desktop::SplashText& text) {
  return guarded([&] {
    splash_.reset();
    // Without a display there is nothing to show; the host starts as it would without a splash.
    if (!ensureSplashApplication()) return;
    splash_ = std::make_unique<SplashWindow>(text);
  });
}

HRESULT TDesktopCompanion::Splash(BSTR Title, int32_t, int16_t Major, int16_t Minor, int16_t FirstYear,
                                  int16_t LastYear, int32_t) {
  return startSplash({text::utf8Of(Title), numericVersionText(Major, Minor), yearsText(FirstYear, LastYear)});
}

HRESULT TDesktopCompanion::SplashText(BSTR Title, int32_t, BSTR Version, int16_t FirstYear, int16_t LastYear,
                                      int32_t) {
  return startSplash({text::utf8Of(Title), "Version " + text::utf8Of(Version), yearsText(FirstYear, LastYear)});
}

HRESULT TDesktopCompanion::SplashStatus(BSTR Status) {
  return guarded([&] {
    if (splash_) splash_->setStatus(text::utf8Of(Status));
  });
}

HRESULT TDesktopCompanion::AddRecentApp(BSTR ProgramFile, BSTR ProgramName) {
  return guarded([&] { addRecentProgram(text::utf8Of(ProgramFile), text::utf8Of(ProgramName)); });
}

HRESULT TDesktopCompanion::AddRecentDoc(BSTR Document, BSTR ProgramFile) {
  return guarded([&] { addRecentDocument(text::utf8Of(Document), text::utf8Of(ProgramFile)); });
}

}  // namespace pendrel::desktop
