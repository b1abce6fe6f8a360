// THash: the Hash object. Each call starts its working state afresh, so the object keeps
// nothing between calls.
#pragma once

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::util {

class THash final : public frame::TAutoObject<THash, IHash> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE Hash(BSTR Data, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE HashAdd(BSTR Data, BSTR Hash, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE HashToString(BSTR Hash, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE StringToHash(BSTR Text, BSTR* Value) override;
};

void registerHash(frame::TComServer& server);

}  // namespace pendrel::util
