// The desktop companion: a separately installed component that shows a splash screen with a
// status line and adds programs and documents to the desktop's recent lists. The library reaches
// it by these identifiers and calls the members below, which sit in the slots of a dual interface
// (slot 7 is the first member after IDispatch). The slots the library never calls are kept as
// placeholders so the others stay in place.
#pragma once

#include "pendrel/com_util.h"

namespace pendrel::dialogs {

// {5EC5EB43-13E3-11D3-840D-000000000000}
inline constexpr CLSID CLSID_DesktopCompanion = {
    0x5EC5EB43, 0x13E3, 0x11D3, {0x84, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// {5EC5EB42-13E3-11D3-840D-000000000000}
inline constexpr IID IID_IDesktopCompanion = {
    0x5EC5EB42, 0x13E3, 0x11D3, {0x84, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

struct IDesktopCompanion : IDispatch {
  // Slot 7: starts the splash for a numeric version. The two plain 0 arguments are reserved.
  virtual HRESULT STDMETHODCALLTYPE Splash(BSTR Title, int32_t Reserved1, int16_t Major, int16_t Minor,
                                           int16_t FirstYear, int16_t LastYear, int32_t Reserved2) = 0;
  // Slot 8: the splash's status line.
  virtual HRESULT STDMETHODCALLTYPE SplashStatus(BSTR Status) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
  // Slot 10: the program (full file name and name) into the recent programs.
  virtual HRESULT STDMETHODCALLTYPE AddRecentApp(BSTR ProgramFile, BSTR ProgramName) = 0;
  // Slot 11: the document, opened by the program, into the recent documents.
  virtual HRESULT STDMETHODCALLTYPE AddRecentDoc(BSTR Document, BSTR ProgramFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused13() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused14() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused15() = 0;
  // Slot 16: starts the splash for a version given as text.
  virtual HRESULT STDMETHODCALLTYPE SplashText(BSTR Title, int32_t Reserved1, BSTR Version, int16_t FirstYear,
                                               int16_t LastYear, int32_t Reserved2) = 0;
};

}  // namespace pendrel::dialogs

template <>
inline constexpr GUID pendrel::uuidof_v<pendrel::dialogs::IDesktopCompanion> = pendrel::dialogs::IID_IDesktopCompanion;
