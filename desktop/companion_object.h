// TDesktopCompanion: the desktop companion the library drives by class and interface id and by
// slot (dialogs/desktop_companion.h). Its splash lives as long as the object: the host releases
// the handle it got from Splash, and the window closes.
#pragma once

#include <atomic>
#include <memory>

#include "desktop/splash_window.h"
#include "dialogs/desktop_companion.h"

namespace pendrel::desktop {

// Objects and factory locks alive in this module.
std::atomic<long>& liveCount();

class TDesktopCompanion final : public dialogs::IDesktopCompanion {
 public:
  TDesktopCompanion();
  ~TDesktopCompanion();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Reached by slot only: no type information, no late binding.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

  HRESULT STDMETHODCALLTYPE Splash(BSTR Title, int32_t, int16_t Major, int16_t Minor, int16_t FirstYear,
                                   int16_t LastYear, int32_t) override;
  HRESULT STDMETHODCALLTYPE SplashStatus(BSTR Status) override;
  HRESULT STDMETHODCALLTYPE Unused9() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddRecentApp(BSTR ProgramFile, BSTR ProgramName) override;
  HRESULT STDMETHODCALLTYPE AddRecentDoc(BSTR Document, BSTR ProgramFile) override;
  HRESULT STDMETHODCALLTYPE Unused12() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unused13() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unused14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unused15() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SplashText(BSTR Title, int32_t, BSTR Version, int16_t FirstYear, int16_t LastYear,
                                       int32_t) override;

 private:
  HRESULT startSplash(const desktop::SplashText& text);

  std::atomic<ULONG> refs_{0};
  std::unique_ptr<SplashWindow> splash_;
};

// "Version 2.1"; a minor version below 0 stands for ".0".
std::string numericVersionText(int major, int minor);
// "© 1995-2004", or "© 2004" when the years do not rise.
std::string yearsText(int first, int last);

}  // namespace pendrel::desktop
