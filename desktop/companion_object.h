// TDesktopCompanion: the desktop companion the library drives by class and interface id and by
// slot (dialogs/PendrelDesktop.idl). Its splash lives as long as the object: the host releases
// the handle it got from Splash, and the window closes.
#pragma once

#include <memory>
#include <string>

#include "desktop/splash_window.h"
#include "dialogs/desktop_companion.h"
#include "frame/com_object.h"

namespace pendrel::desktop {

class TDesktopCompanion final : public frame::TAutoObject<TDesktopCompanion, IDesktopCompanion> {
 public:
  using TAutoObject::TAutoObject;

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
  // Runs the body in the method guard; the desktop's failures speak UTF-8 and leave as E_FAIL.
  template <class Body>
  HRESULT guarded(Body&& body) noexcept;

  std::unique_ptr<SplashWindow> splash_;
};

void registerDesktopCompanion(frame::TComServer& server);

// "Version 2.1"; a minor version below 0 stands for ".0".
std::string numericVersionText(int major, int minor);
// "© 1995-2004", or "© 2004" when the years do not rise.
std::string yearsText(int first, int last);

}  // namespace pendrel::desktop
