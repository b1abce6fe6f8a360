#include "arith/arithmetic_object.h"

#include "arith/engine.h"
#include "arith/scanner.h"
#include "pendrel/locale_numbers.h"
#include "pendrel/text.h"

namespace pendrel::arith {

using frame::outRef;
using frame::setOut;

// Every member sets its out value first, then works inside the guard.
template <class T>
static void clearOut(T* out, T empty) {
  if (out) *out = empty;
}

namespace {
const auto kNotCompiled = std::make_shared<const CompiledCode>();
}  // namespace

// The host's Check may set Equation, CallBack or CallBackData, or read Value, on this object:
// the compilation works on its own copies of all it reads, and publishes its code only when the
// equation it compiled is still the object's.
std::shared_ptr<const CompiledCode> TTKArith::compileIfNeeded() {
  if (compileAttempted_) return compiled_ ? compiled_ : kNotCompiled;
  compileAttempted_ = true;  // marked before the work, so a failure is reported once
  const uint64_t changes = equationChanges_;
  const std::string equation = equation_;
  const NumberSettings settings = settings_;
  const ComPtr<IArithmeticCheckCallback> checkCallback = check_;
  const int32_t callbackData = callbackData_;
  CheckName check;
  if (checkCallback) {
    check = [&](const std::string& name, int16_t count, int32_t& checkData) {
      Bstr wide(text::fromAnsi(name));
      return checkCallback->Check(callbackData, wide.get(), count, &checkData) != 0;
    };
  }
  auto compiled = std::make_shared<CompiledCode>();
  auto publish = [&] {
    if (changes == equationChanges_) compiled_ = compiled;
  };
  compileThenFinish([&] { compileExpression(equation, settings, check, *compiled); }, publish);
  return compiled;
}

IUnknown* TTKArith::currentCallback() const {
  if (valueCallback_) return valueCallback_.get();
  if (arrayCallback_) return arrayCallback_.get();
  return variantCallback_.get();
}

HRESULT TTKArith::get_Equation(BSTR* Value) {
  clearOut<BSTR>(Value, nullptr);
  return guard([&] { setOut(Value, equation_); });
}

HRESULT TTKArith::put_Equation(BSTR Value) {
  return guard([&] {
    equation_ = text::ansiOf(Value);
    compileAttempted_ = false;
    ++equationChanges_;
  });
}

HRESULT TTKArith::get_CallBack(IUnknown** Value) {
  clearOut<IUnknown*>(Value, nullptr);
  return guard([&] {
    IUnknown* cb = currentCallback();
    if (cb) cb->AddRef();
    outRef(Value) = cb;
  });
}

HRESULT TTKArith::put_CallBack(IUnknown* Value) {
  return guard([&] {
    check_.reset();
    valueCallback_.reset();
    arrayCallback_.reset();
    variantCallback_.reset();
    if (!Value) return;
    ComPtr<IUnknown> host(Value);
    if ((valueCallback_ = host.as<IArithmeticValueCallBack>())) {
      check_ = ComPtr<IArithmeticCheckCallback>(valueCallback_.get());
    } else if ((arrayCallback_ = host.as<IArithmeticArrayCallback>())) {
      check_ = ComPtr<IArithmeticCheckCallback>(arrayCallback_.get());
    } else if ((variantCallback_ = host.as<IArithmeticVariantCallBack>())) {
      check_ = ComPtr<IArithmeticCheckCallback>(variantCallback_.get());
    }
  });
}

HRESULT TTKArith::get_Value(double* Value) {
  clearOut(Value, 0.0);
  return guard([&] {
    double& out = outRef(Value);
    // Held for the whole evaluation: a callback may replace CallBack or compile a new equation.
    const std::shared_ptr<const CompiledCode> compiled = compileIfNeeded();
    if (!compiled->ok) throw Error("[AR023] Error compiling expression.");
    const ComPtr<IArithmeticValueCallBack> value = valueCallback_;
    const ComPtr<IArithmeticArrayCallback> array = arrayCallback_;
    const ComPtr<IArithmeticVariantCallBack> variant = variantCallback_;
    const Callbacks callbacks{value.get(), array.get(), variant.get(), callbackData_};
    out = evaluate(compiled->code, callbacks);
  });
}

HRESULT TTKArith::get_IsOK(VARIANT_BOOL* Value) {
  clearOut<VARIANT_BOOL>(Value, VARIANT_FALSE);
  return guard([&] {
    bool ok = false;
    try {
      ok = compileIfNeeded()->ok;
    } catch (const Error&) {
      // IsOK only tells whether the equation compiled; the reason is for Value and Unused.
    }
    outRef(Value) = ok ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TTKArith::get_CallBackData(int32_t* Value) {
  clearOut(Value, 0);
  return guard([&] { outRef(Value) = callbackData_; });
}

HRESULT TTKArith::put_CallBackData(int32_t Value) {
  return guard([&] { callbackData_ = Value; });
}

HRESULT TTKArith::get_Unused(BSTR* Value) {
  clearOut<BSTR>(Value, nullptr);
  return guard([&] {
    const auto compiled = compileIfNeeded();
    setOut(Value, compiled->unused);
  });
}

HRESULT TTKArith::get_LCID(int32_t* Value) {
  clearOut(Value, 0);
  return guard([&] { outRef(Value) = lcid_; });
}

HRESULT TTKArith::put_LCID(int32_t Value) {
  return guard([&] {
    if (Value == lcid_) return;
    lcid_ = Value;
    compileAttempted_ = false;
    ++equationChanges_;
    NumberSettings defaults;
    if (auto s = localeSeparators(static_cast<uint32_t>(Value))) {
      settings_ = {s->decimal, s->list};
    } else {
      settings_ = defaults;
    }
  });
}

void registerArithmetic(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TTKArith::classInfo("TTKArith", CLSID_Arithmetic),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::arith
