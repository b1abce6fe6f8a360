// Compiles and evaluates arbitrary text with a host that accepts names of even length (their
// check data is the length) and answers every call through the array callback.
#include <cstddef>
#include <cstdint>
#include <string>

#include "arith/compiler.h"
#include "arith/engine.h"
#include "base/errors.h"

namespace {

class ArrayHost final : public IArithmeticArrayCallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_FALSE; }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t checkData, int32_t count, intptr_t params,
                                       double* result) override {
    const auto* p = reinterpret_cast<const double*>(params);
    double sum = checkData;
    for (int i = 0; i < 11; ++i) sum += p[i];  // all eleven are readable, whatever the count
    *result = count % 3 == 2 ? 0 : sum;
    return count % 5 == 4 ? VARIANT_FALSE : VARIANT_TRUE;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using namespace pendrel::arith;
  // The first byte picks the separators, the rest is the equation.
  NumberSettings settings = (data[0] & 1) ? NumberSettings{',', ';'} : NumberSettings{};
  std::string equation(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckName check = [](const std::string& name, int16_t count, int32_t& checkData) {
    checkData = static_cast<int32_t>(name.size()) + count;
    return name.size() % 2 == 0;
  };
  CompiledCode code;
  try {
    compileExpression(equation, settings, check, code);
  } catch (const pendrel::Error&) {
    return 0;
  }
  ArrayHost host;
  Callbacks callbacks{nullptr, &host, nullptr, 0};
  try {
    evaluate(code.code, callbacks);
  } catch (const pendrel::Error&) {
  }
  return 0;
}
