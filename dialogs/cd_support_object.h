// TCDSupport: the CDSupport object. It keeps nothing of its own; every method works from its
// arguments. The about box, the test dialog and the file dialogs come from the dialog library;
// the splash screen and the recent lists from the desktop companion, when one is registered.
#pragma once

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::dialogs {

class TCDSupport final : public frame::TAutoObject<TCDSupport, ICDSupport> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE About(int32_t ParentWindowHandle, int32_t ModuleHandle, BSTR ExtraInfo) override;
  HRESULT STDMETHODCALLTYPE Splash(int32_t ParentWindowHandle, int32_t ModuleHandle, IUnknown** Value) override;
  HRESULT STDMETHODCALLTYPE Open(int32_t ParentWindow, BSTR Title, BSTR DefFileName, BSTR Filter,
                                 BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE Save(int32_t ParentWindow, BSTR Title, BSTR DefFileName, BSTR Filter,
                                 BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE Close(int32_t WindowHandle) override;
  HRESULT STDMETHODCALLTYPE TestDlg1(int32_t ParentWindow, int32_t TestAction) override;
  HRESULT STDMETHODCALLTYPE SplashStatus(IUnknown* StatusHandle, BSTR Status) override;
  HRESULT STDMETHODCALLTYPE AddRecentApp() override;
  HRESULT STDMETHODCALLTYPE AddRecentDoc(BSTR Document) override;
};

void registerCDSupport(frame::TComServer& server);

}  // namespace pendrel::dialogs
