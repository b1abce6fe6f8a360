// Differential: ArithmeticEx's evaluations (the number form, interpreted and native, and the
// general machine's fast run, each with the checked run behind it) against the checked run
// alone on the same compiled code.
// All must give the same value (kind and text) or the same message, make the same host calls
// with the same arguments, and draw the same random numbers; the fault flags after each are the
// host's own, as it raised them before.
//
// Input: byte 0 says whether a callback is set (bit 0), the rounding mode (bits 1-2: nearest,
// toward zero, upward, downward), fault flags the host has raised before it evaluates (bits 3-4:
// overflow in the x87, invalid operation in SSE) and the x87's precision (bits 6-7: 1 double,
// 2 single, else extended); bytes 1 to 8 are the host's answers, cycled (a double, an integer, a
// text, an empty text, NaN, a huge value or infinity, zero, "not answered" or a failing call);
// the rest is the equation. The host accepts names whose first letter is before "n".
#include <cfenv>
#include <fpu_control.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "arith/ex_compiler.h"
#include "arith/ex_engine.h"
#include "arith/ex_native.h"
#include "arith/ex_numbers.h"
#include "arith/random.h"
#include "base/errors.h"
#include "tests/harness/host_fp_flags.h"
#include "pendrel/text.h"
#include "pendrel/variant_math.h"

namespace {

using pendrel::Variant;
namespace v = pendrel::variants;

std::string describe(const VARIANT& value) {
  std::string kind = std::to_string(value.vt) + ":";
  try {
    if (value.vt == VT_R8 && std::isnan(value.dblVal)) return kind + "nan";
    return kind + v::toText(value);
  } catch (const std::exception& e) {
    return kind + "?" + e.what();
  }
}

class Host final : public IArithmeticExCallback {
 public:
  Host(const uint8_t* answers, std::size_t count) : answers_(answers), count_(count) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Check(VARIANT, BSTR name, SHORT count, VARIANT* checkData, VARIANT_BOOL* ok) override {
    const std::string n = pendrel::text::utf8Of(name);
    const char first = static_cast<char>(n.empty() ? 'z' : (n[0] | 0x20));
    *ok = first >= 'a' && first < 'n' ? VARIANT_TRUE : VARIANT_FALSE;
    checkData->vt = VT_I4;
    checkData->lVal = static_cast<int32_t>(n.size()) * 16 + count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Value(VARIANT, VARIANT check, VARIANT params, VARIANT* result, VARIANT_BOOL* ok) override {
    log += "call " + std::to_string(check.lVal) + "(";
    for (const Variant& p : pendrel::arrayElements(params)) log += describe(p) + ",";
    log += ");";
    *ok = VARIANT_TRUE;
    const uint8_t a = count_ ? answers_[next_++ % count_] : 0;
    switch (a % 8) {
      case 0: result->vt = VT_R8, result->dblVal = (static_cast<double>(a) - 128) / 8; break;
      case 1: result->vt = VT_I4, result->lVal = a - 100; break;
      case 2: result->vt = VT_BSTR, result->bstrVal = pendrel::text::bstrFromUtf8(std::to_string(a / 8)); break;
      case 3: result->vt = VT_BSTR, result->bstrVal = pendrel::text::bstrFromUtf8(""); break;
      case 4: result->vt = VT_R8, result->dblVal = std::numeric_limits<double>::quiet_NaN(); break;
      case 5: result->vt = VT_R8, result->dblVal = a & 8 ? 1e308 : -std::numeric_limits<double>::infinity(); break;
      case 6: result->vt = VT_R8, result->dblVal = a & 8 ? -0.0 : 0.0; break;
      default:
        if (a & 8) return E_FAIL;
        *ok = VARIANT_FALSE;
        break;
    }
    return S_OK;
  }
  std::string log;

 private:
  const uint8_t* answers_;
  std::size_t count_;
  std::size_t next_ = 0;
};

struct Outcome {
  std::string result, log;
  uint32_t nextDraw;
  int flags;  // the fault flags raised after it

  bool operator==(const Outcome&) const = default;
};

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

enum class Path { Checked, General, Numbers };  // Numbers: the interpreted or the native number form

Outcome run(const pendrel::arith::ExCode& code, const pendrel::arith::ExNumberCode& numbers, Path path,
            bool withCallback, const uint8_t* answers, int hostFlags) {
  using namespace pendrel::arith;
  Host host(answers, 8);
  Variant data;
  IArithmeticExCallback* callback = withCallback ? &host : nullptr;
  resetRandomSeed();
  Outcome out;
  pendrel::test::raiseHostFlags(hostFlags);
  try {
    Variant value = path == Path::Checked   ? evaluateExtendedChecked(code, callback, data)
                    : path == Path::General ? evaluateExtended(code, callback, data)
                                            : evaluateExtended(numbers, code, callback, data);
    out.result = describe(value);
  } catch (const std::exception& e) {
    out.result = std::string("error: ") + e.what();
  }
  out.flags = std::fetestexcept(kFaults);
  out.log = host.log;
  out.nextDraw = randomBelow(0xFFFFFFFFu);
  return out;
}

void print(const char* name, const Outcome& o) {
  std::fprintf(stderr, "  %-8s %s | %s | %u | flags %d\n", name, o.result.c_str(), o.log.c_str(), o.nextDraw, o.flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendrel::arith;
  if (size < 9) return 0;
  const bool withCallback = (data[0] & 1) != 0;
  std::string equation(reinterpret_cast<const char*>(data + 9), size - 9);
  // The clock moves between the two runs: no dates and times (in any letter case).
  std::string lower = equation;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.find("date") != std::string::npos || lower.find("time") != std::string::npos) return 0;
  Host checker(data + 1, 8);
  ExCompiled code;
  Variant callbackData;
  try {
    compileExtended(equation, withCallback ? &checker : nullptr, callbackData, code);
  } catch (const std::exception&) {
    return 0;
  }
  ExNumberCode numbers = translateNumbers(code.code);
  numbers.nativeAllowed = false;
  ExNumberCode native = translateNumbers(code.code);
  native.native = makeExNative(native);
  const int rounding = std::fegetround();
  const int roundings[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
  std::fesetround(roundings[(data[0] >> 1) & 3]);
  fpu_control_t controlWord;
  _FPU_GETCW(controlWord);
  const fpu_control_t precisions[] = {_FPU_EXTENDED, _FPU_DOUBLE, _FPU_SINGLE, _FPU_EXTENDED};
  const fpu_control_t narrowed = (controlWord & ~_FPU_EXTENDED) | precisions[data[0] >> 6];
  _FPU_SETCW(narrowed);
  const int hostFlags = (data[0] >> 3) & 3;
  const Outcome reference = run(code.code, numbers, Path::Checked, withCallback, data + 1, hostFlags);
  const Outcome general = run(code.code, numbers, Path::General, withCallback, data + 1, hostFlags);
  const Outcome fast = run(code.code, numbers, Path::Numbers, withCallback, data + 1, hostFlags);
  const Outcome nativeRun = run(code.code, native, Path::Numbers, withCallback, data + 1, hostFlags);
  _FPU_SETCW(controlWord);
  std::fesetround(rounding);
  const int expectedFlags = pendrel::test::raiseHostFlags(hostFlags);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (!(reference == general) || !(reference == fast) || !(reference == nativeRun) || reference.flags != expectedFlags) {
    std::fprintf(stderr, "the evaluations differ for '%s' (number form: %s, native: %s; host's flags %d)\n",
                 equation.c_str(), numbers.steps.empty() ? "none" : "yes", native.native ? "yes" : "none",
                 expectedFlags);
    print("checked", reference);
    print("general", general);
    print("numbers", fast);
    print("native", nativeRun);
    std::abort();
  }
  return 0;
}
