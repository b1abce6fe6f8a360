// One equation evaluated over many rows, each host name bound to a column of doubles instead of
// a host's value callback. Every row gives what a read of Value gives when the host answers the
// names with that row's values: the same code, the same 80-bit arithmetic, the same messages.
// Rows do not depend on each other, so they may be shared among threads with the same results.
// Equations that draw random numbers are refused: their rows would depend on the order they run
// in.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "arith/compiler.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

struct ColumnRequest {
  std::vector<std::string> names;      // the host names, in the order of `columns`
  const double* const* columns = nullptr;
  std::size_t rows = 0;
  double* results = nullptr;           // room for `rows` values
  bool nanForFailures = false;         // a failing row gives NaN instead of stopping the call
  unsigned threads = 1;
  // Fewer rows than this run the fast form: a native form costs some thousand evaluations.
  std::size_t nativeFromRows = 128;
};

struct ColumnOutcome {
  std::ptrdiff_t failedRow = -1;  // the first row that failed, or -1
  // With rows stopping the call: that row's error, its message followed by "\rRow: <index>".
  std::exception_ptr failure;
};

// The host a row's reference run asks (after the native run handed over, or where there is no
// native form): it answers every name from its column (check data: the column's place) at the
// current row. Lives on the evaluating thread's stack; counts no references.
class ColumnHost final : public IArithmeticValueCallBack {
 public:
  explicit ColumnHost(const double* const* columns) : columns_(columns) {}
  std::ptrdiff_t row = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IArithmeticCheckCallback || riid == IID_IArithmeticValueCallBack) {
      *ppv = static_cast<IArithmeticValueCallBack*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_FALSE; }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t column, double* result) override {
    *result = columns_[column][row];
    return VARIANT_TRUE;
  }

 private:
  const double* const* columns_;
};

// Raises the compiler's errors, and an error naming every name the equation uses that has no
// column (or that it calls with arguments), or the random function it uses. The rows before a
// failing one hold their values; those after it are unspecified.
ColumnOutcome evaluateColumns(const std::string& equation, const NumberSettings& settings, const ColumnRequest& request);

}  // namespace pendrel::arith
