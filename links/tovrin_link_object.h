// TLink: the TovrinLink object. It keeps nothing of its own: every object of the process works
// on the one provider list, made when the first of them is initialised, and each call reads or
// changes it under the list's lock, so objects on different threads may share it.
#pragma once

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::links {

class TLink final : public frame::TAutoObject<TLink, ITovrinLink> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE get_IsCustomisable(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_IsOK(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_ProviderCount(int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE get_ProviderID(int32_t Index, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE get_ProviderTitle(int32_t Index, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE get_ProviderActive(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_ProviderActive(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE Action(int32_t ParentWindowHandle, BSTR Source, BSTR Version, ETovrinAction Action,
                                   BSTR Code, BSTR Data) override;
  HRESULT STDMETHODCALLTYPE Data(BSTR Source, BSTR Version, ETovrinData Action, BSTR Code, BSTR Data,
                                 BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE CustomiseDialog(int32_t ParentWindowHandle) override;
  HRESULT STDMETHODCALLTYPE get_ProviderCustom(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_ProviderCustom(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE ActionToString(ETovrinAction Action, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE StringToAction(BSTR Text, ETovrinAction* Value) override;
  HRESULT STDMETHODCALLTYPE GetUrl(BSTR Source, BSTR Version, ETovrinAction Action, BSTR Code, BSTR Data,
                                   BSTR* Value) override;

 protected:
  void Initialize() override;
};

void registerTovrinLink(frame::TComServer& server);

}  // namespace pendrel::links
