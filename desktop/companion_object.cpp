/*
 * Implements the desktop companion's methods. Splash and SplashText build the three splash lines
 * and open a window through startSplash, SplashStatus updates that window, and the recent-list
 * methods pass UTF-8 text to the recent list. Every method runs inside guarded, which turns its
 * failures into HRESULTs.
 */
#include "desktop/companion_object.h"

#include <exception>
#include <string>

#include "desktop/recent_list.h"
#include "pendrel/text.h"

namespace pendrel::desktop {

template <class Body>
HRESULT TDesktopCompanion::guarded(Body&& body) noexcept {
  return guard([&] {
    try {
      body();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw ComError(E_FAIL, text::utf8ToAnsi(e.what()));
    }
  });
}

std::string numericVersionText(int major, int minor) {
  return "Version " + std::to_string(major) + "." + std::to_string(minor < 0 ? 0 : minor);
}

std::string yearsText(int first, int last) {
  // For example, 1995 and 2004 give "© 1995-2004", while equal or falling years, such as 2004 and
  // 2000, show only the last year, "© 2004".
  return "\u00A9 " + (first < last ? std::to_string(first) + "-" + std::to_string(last) : std::to_string(last));
}

HRESULT TDesktopCompanion::startSplash(const desktop::SplashText& text) {
  return guarded([&] {
    // Any earlier splash window is destroyed first, so a second call replaces it rather than
    // adding another, and a failure below leaves no window open.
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
    // Without an open splash window, the status is dropped silently.
    if (splash_) splash_->setStatus(text::utf8Of(Status));
  });
}

HRESULT TDesktopCompanion::AddRecentApp(BSTR ProgramFile, BSTR ProgramName) {
  return guarded([&] { addRecentProgram(text::utf8Of(ProgramFile), text::utf8Of(ProgramName)); });
}

HRESULT TDesktopCompanion::AddRecentDoc(BSTR Document, BSTR ProgramFile) {
  return guarded([&] { addRecentDocument(text::utf8Of(Document), text::utf8Of(ProgramFile)); });
}

void registerDesktopCompanion(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server,
                                          TDesktopCompanion::classInfo("TDesktopCompanion", CLSID_Companion),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::desktop
