// Differential: the numeric evaluator's fast forms (the interpreted fast run and the native code)
// against the reference interpreter on the same compiled code. All must give the same value (bit
// for bit) or the same message, make the same calls to the host with the same arguments, and
// draw the same random numbers.
//
// The fault flags after the evaluation must be the same too: the host's own put back, none of
// the evaluator's left behind.
//
// Input: byte 0 picks the host's interface (value, array, variant: bits 0-1), the separators
// (bit 2), fault flags the host has raised before it evaluates (bits 3-4: overflow in the x87,
// invalid operation in SSE), rounding toward zero (bit 5) and the x87's precision (bits 6-7:
// 1 double, 2 single, else extended); bytes 1 to 8 are the host's
// answers, cycled (a few bit patterns stand for 0, -0, huge values, infinities and NaNs; an
// answer byte with the low bit set answers false); the rest is the equation. The host accepts
// names whose first letter is before "n".
//
// The same equation is also evaluated over a few rows of columns (IArithmeticColumns' engine,
// its native form made for the column source whatever the row count), the answer bytes giving
// the columns' values: each row must be the reference's value with a host answering that row's
// values, or fail where the reference fails, with its message and the row.
#include <algorithm>
#include <cfenv>
#include <fpu_control.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "arith/column_evaluation.h"
#include "arith/compiler.h"
#include "arith/engine.h"
#include "arith/native_code.h"
#include "arith/random.h"
#include "base/errors.h"
#include "tests/harness/host_fp_flags.h"

namespace {

class Host final : public IArithmeticValueCallBack, public IArithmeticArrayCallback, public IArithmeticVariantCallBack {
 public:
  Host(const uint8_t* answers, std::size_t count) : answers_(answers), count_(count) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_FALSE; }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t checkData, double* result) override {
    log += "v" + std::to_string(checkData) + ";";
    return answer(result);
  }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t checkData, int32_t count, intptr_t params,
                                       double* result) override {
    const auto* p = reinterpret_cast<const double*>(params);
    log += "a" + std::to_string(checkData) + "/" + std::to_string(count);
    for (int i = 0; i < 11; ++i) log += "," + bits(p[i]);
    log += ";";
    return answer(result);
  }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t checkData, int32_t count, VARIANT params,
                                       double* result) override {
    log += "w" + std::to_string(checkData) + "/" + std::to_string(count);
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(params.parray, 1, &lo);
    SafeArrayGetUBound(params.parray, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
      double v;
      SafeArrayGetElement(params.parray, &i, &v);
      log += "," + bits(v);
    }
    log += ";";
    return answer(result);
  }

  static std::string bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return std::to_string(b);
  }

  std::string log;
  std::size_t next = 0;

 private:
  VARIANT_BOOL answer(double* result) {
    if (count_ == 0) return VARIANT_FALSE;
    const uint8_t a = answers_[next++ % count_];
    if (a & 1) return VARIANT_FALSE;  // the result is left as it was
    switch (a >> 1) {
      case 0: *result = 0; break;
      case 1: *result = -0.0; break;
      case 2: *result = std::numeric_limits<double>::max(); break;
      case 3: *result = std::numeric_limits<double>::infinity(); break;
      case 4: *result = std::numeric_limits<double>::quiet_NaN(); break;
      case 5: *result = std::numeric_limits<double>::denorm_min(); break;
      case 6: *result = std::numeric_limits<double>::signaling_NaN(); break;
      case 7: *result = -std::numeric_limits<double>::infinity(); break;
      default: *result = (static_cast<double>(a >> 1) - 64) / 4; break;
    }
    return VARIANT_TRUE;
  }
  const uint8_t* answers_;
  std::size_t count_;
};

struct Outcome {
  std::string result;  // the value's bits, or the message
  std::string log;     // the host calls
  uint32_t nextDraw;   // what the generator gives after the evaluation
  int flags;           // the fault flags raised after it

  bool operator==(const Outcome&) const = default;
};

void print(const char* name, const Outcome& o) {
  std::fprintf(stderr, "  %-9s %s | %s | %u | flags %d\n", name, o.result.c_str(), o.log.c_str(), o.nextDraw, o.flags);
}

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

using pendrel::test::raiseHostFlags;

Outcome run(const pendrel::arith::CompiledCode& code, const pendrel::arith::FastCode* fast, int kind,
            const uint8_t* answers, std::size_t count, int hostFlags) {
  using namespace pendrel::arith;
  Host host(answers, count);
  Callbacks callbacks;
  callbacks.callbackData = 5;
  if (kind == 0) callbacks.value = &host;
  if (kind == 1) callbacks.array = &host;
  if (kind == 2) callbacks.variant = &host;
  resetRandomSeed();
  Outcome out;
  raiseHostFlags(hostFlags);
  try {
    const double v = fast ? evaluate(*fast, code.code, callbacks) : evaluate(code.code, callbacks);
    out.result = std::isnan(v) ? "nan" : Host::bits(v);
  } catch (const pendrel::Error& e) {
    out.result = e.what();
  }
  out.flags = std::fetestexcept(kFaults);
  out.log = host.log;
  out.nextDraw = randomBelow(0xFFFFFFFFu);
  return out;
}

// The equation over four rows of columns against the reference row by row.
void compareColumns(const std::string& equation, const uint8_t* answers) {
  using namespace pendrel::arith;
  constexpr std::size_t kRows = 4;
  std::vector<std::string> names;
  const CheckName bind = [&](const std::string& name, int16_t count, int32_t& checkData) {
    const char first = static_cast<char>(name[0] | 0x20);
    if (count != 0 || first < 'a' || first >= 'n') return false;
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) it = names.insert(names.end(), name);
    checkData = static_cast<int32_t>(it - names.begin());
    return true;
  };
  CompiledCode code;
  try {
    compileExpression(equation, NumberSettings{}, bind, code);
  } catch (const pendrel::Error&) {
    return;
  }
  std::vector<std::vector<double>> columns(names.size(), std::vector<double>(kRows));
  std::vector<const double*> addresses;
  Host decoder(answers, 8);
  for (std::size_t c = 0; c < names.size(); ++c) {
    for (double& v : columns[c]) {
      v = 0;
      if (!decoder.Value(0, 0, &v)) v = 1.5;  // a byte that answers false gives 1.5
    }
    addresses.push_back(columns[c].data());
  }
  ColumnHost host(addresses.data());
  const Callbacks callbacks{&host, nullptr, nullptr, 0};
  std::vector<std::string> expected;
  for (host.row = 0; host.row < static_cast<std::ptrdiff_t>(kRows); ++host.row) {
    try {
      const double v = evaluate(code.code, callbacks);
      expected.push_back(std::isnan(v) ? "nan" : Host::bits(v));
    } catch (const pendrel::Error& e) {
      expected.push_back(e.what());
    }
  }
  ColumnRequest request;
  request.names = names;
  request.columns = addresses.data();
  request.rows = kRows;
  request.nativeFromRows = 0;
  std::vector<double> results(kRows);
  request.results = results.data();
  for (const bool nan : {true, false}) {
    request.nanForFailures = nan;
    ColumnOutcome outcome;
    try {
      outcome = evaluateColumns(equation, NumberSettings{}, request);
    } catch (const pendrel::Error&) {
      return;  // refused: a draw, or a name called with arguments
    }
    for (std::size_t row = 0; row < kRows; ++row) {
      const bool failed = expected[row] != "nan" && expected[row].find_first_not_of("0123456789") != std::string::npos;
      std::string got = std::isnan(results[row]) ? "nan" : Host::bits(results[row]);
      if (outcome.failedRow == static_cast<std::ptrdiff_t>(row) && outcome.failure) {
        try {
          std::rethrow_exception(outcome.failure);
        } catch (const pendrel::Error& e) {
          got = e.what();
        }
        if (got == expected[row] + "\rRow: " + std::to_string(row)) break;  // the rows after it are not run
      } else if ((failed && nan && got == "nan") || got == expected[row]) {
        continue;
      }
      std::fprintf(stderr, "columns differ for '%s' at row %zu (%s): '%s' against the reference's '%s'\n",
                   equation.c_str(), row, nan ? "NaN for failures" : "stopping", got.c_str(), expected[row].c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pendrel::arith;
  if (size < 9) return 0;
  const int kind = data[0] % 4;  // 3: no callback at all
  const NumberSettings settings = (data[0] & 4) ? NumberSettings{',', ';'} : NumberSettings{};
  const uint8_t* answers = data + 1;
  std::string equation(reinterpret_cast<const char*>(data + 9), size - 9);
  CheckName check = [](const std::string& name, int16_t count, int32_t& checkData) {
    checkData = static_cast<int32_t>(name.size()) * 16 + count;
    const char first = static_cast<char>(name[0] | 0x20);
    return first >= 'a' && first < 'n';
  };
  CompiledCode code;
  try {
    compileExpression(equation, settings, check, code);
  } catch (const pendrel::Error&) {
    return 0;
  }
  // Folding computes in the rounding mode of the translation, as the object translates on the
  // read that compiles.
  const int rounding = std::fegetround();
  if (data[0] & 32) std::fesetround(FE_TOWARDZERO);
  fpu_control_t controlWord;
  _FPU_GETCW(controlWord);
  const fpu_control_t precisions[] = {_FPU_EXTENDED, _FPU_DOUBLE, _FPU_SINGLE, _FPU_EXTENDED};
  const fpu_control_t narrowed = (controlWord & ~_FPU_EXTENDED) | precisions[data[0] >> 6];
  _FPU_SETCW(narrowed);
  // The interpreted fast run, and the native one where the code has a native form.
  FastCode fast = translate(code.code);
  fast.nativeAllowed = false;
  FastCode native = translate(code.code);
  native.native = makeNative(native);
  const int hostFlags = (data[0] >> 3) & 3;
  const Outcome reference = run(code, nullptr, kind, answers, 8, hostFlags);
  const Outcome fastRun = run(code, &fast, kind, answers, 8, hostFlags);
  const Outcome nativeRun = run(code, &native, kind, answers, 8, hostFlags);
  _FPU_SETCW(controlWord);
  std::fesetround(rounding);
  raiseHostFlags(hostFlags);
  const int expectedFlags = std::fetestexcept(kFaults);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (!(reference == fastRun) || !(reference == nativeRun) || reference.flags != expectedFlags) {
    std::fprintf(stderr, "the fast forms differ for '%s' (native form: %s; host's flags %d)\n", equation.c_str(),
                 native.native ? "yes" : "none", expectedFlags);
    print("reference", reference);
    print("fast", fastRun);
    print("native", nativeRun);
    std::abort();
  }
  compareColumns(equation, answers);
  std::feclearexcept(FE_ALL_EXCEPT);
  return 0;
}
