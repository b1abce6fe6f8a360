// TStringFunctions: the StringFunctions object, a stateless front to util/string_functions.
#pragma once

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::util {

// COM class with no data members, so every result depends only on the arguments of that call. Each
// method returns an HRESULT and writes its answer through the pointer arguments.
class TStringFunctions final : public frame::TAutoObject<TStringFunctions, IStringFunctions> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE SpreadNumbersOut(BSTR Text, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE CheckNumberDigit(BSTR Text, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE Conflate(BSTR Text, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE Phonetic(BSTR Text, BSTR* Value) override;
  // Match gives hits, misses and the rounded percentage in three separate out arguments.
  HRESULT STDMETHODCALLTYPE Match(BSTR Text1, BSTR Text2, int32_t* Hits, int32_t* Misses, int32_t* Match) override;
  HRESULT STDMETHODCALLTYPE SpreadHexOut(BSTR Text, BSTR* Value) override;
  // MatchCalc gives only the weighted sum.
  HRESULT STDMETHODCALLTYPE MatchCalc(BSTR Text1, BSTR Text2, int32_t HitFactor, int32_t MissFactor,
                                      int32_t MatchFactor, int32_t* Value) override;
};

// Start-up step of the component: registers the class's factory.
void registerStringFunctions(frame::TComServer& server);

}  // namespace pendrel::util
