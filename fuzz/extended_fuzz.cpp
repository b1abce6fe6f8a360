// Compiles and evaluates arbitrary text with the extended evaluator and a host that accepts
// names of even length and answers with values of every kind it can think of.
#include <cstddef>
#include <cstdint>
#include <string>

#include "arith/ex_compiler.h"
#include "arith/ex_engine.h"
#include "base/errors.h"
#include "pendrel/text.h"

namespace {

// Accepts names of even length and answers each call with one of seven kinds of result, picked
// from the check data that Check gave the name.
class Host final : public IArithmeticExCallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Only Check and Value answer; the dispatch members return E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Value(VARIANT, VARIANT check, VARIANT params, VARIANT* result, VARIANT_BOOL* ok) override {
    *ok = VARIANT_TRUE;
    // Check data is a length plus an argument count, never negative, so the remainder is 0 to 6:
    // "ab" with two arguments gives 4 and answers true, and 6 answers not found.
    switch (check.lVal % 7) {
      case 0: result->vt = VT_R8, result->dblVal = 1.5; break;
      case 1: result->vt = VT_BSTR, result->bstrVal = SysAllocString(u"12"); break;
      case 2: result->vt = VT_NULL; break;
      case 3: break;  // empty
      case 4: result->vt = VT_BOOL, result->boolVal = VARIANT_TRUE; break;
      case 5: VariantCopy(result, &params); break;  // the argument array itself
      default: *ok = VARIANT_FALSE; break;
    }
    return S_OK;
  }
  // A name's check data is its length plus its argument count.
  HRESULT STDMETHODCALLTYPE Check(VARIANT, BSTR name, SHORT count, VARIANT* checkData, VARIANT_BOOL* ok) override {
    checkData->vt = VT_I4;
    checkData->lVal = static_cast<LONG>(SysStringLen(name)) + count;
    *ok = SysStringLen(name) % 2 == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

}  // namespace

// The whole input is the equation; text that does not compile ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendrel::arith;
  std::string equation(reinterpret_cast<const char*>(data), size);
  Host host;
  pendrel::Variant callbackData;
  ExCompiled compiled;
  try {
    compileExtended(equation, &host, callbackData, compiled);
  } catch (const std::exception&) {
    return 0;
  }
  // The value is dropped, and an evaluation that throws is accepted, so only a crash or sanitizer
  // report fails the run.
  try {
    pendrel::Variant result = evaluateExtended(compiled.code, &host, callbackData);
  } catch (const std::exception&) {
  }
  return 0;
}
