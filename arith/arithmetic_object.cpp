#include "arith/arithmetic_object.h"

#include "arith/engine.h"
#include "pendrel/locale_numbers.h"
#include "pendrel/text.h"

namespace pendrel::arith {

using frame::outRef;
using frame::setOut;

void TTKArith::compileIfNeeded() {
  if (compileAttempted_) return;
  compileAttempted_ = true;  // marked before the work, so a failure is reported once
  CheckName check;
  if (check_) {
    check = [this](const std::string& name, int16_t count, int32_t& checkData) {
      Bstr wide(text::fromAnsi(name));
      return check_->Check(callbackData_, wide.get(), count, &checkData) != 0;
    };
  }
  compileExpression(equation_, settings_, check, compiled_);
}

IUnknown* TTKArith::currentCallback() const {
  if (valueCallback_) return valueCallback_.get();
  if (arrayCallback_) return arrayCallback_.get();
  return variantCallback_.get();
}

HRESULT TTKArith::get_Equation(BSTR* Value) {
  return guard([&] { setOut(Value, equation_); });
}

HRESULT TTKArith::put_Equation(BSTR Value) {
  return guard([&] {
    equation_ = text::ansiOf(Value);
    compileAttempted_ = false;
  });
}

HRESULT TTKArith::get_CallBack(IUnknown** Value) {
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
  return guard([&] {
    compileIfNeeded();
    if (!compiled_.ok) throw Error("[AR023] Error compiling expression.");
    Callbacks callbacks{valueCallback_.get(), arrayCallback_.get(), variantCallback_.get(), callbackData_};
    outRef(Value) = evaluate(compiled_.code, callbacks);
  });
}

HRESULT TTKArith::get_IsOK(VARIANT_BOOL* Value) {
  return guard([&] {
    try {
      compileIfNeeded();
    } catch (const Error&) {
      // IsOK only tells whether the equation compiled; the reason is for Value and Unused.
    }
    outRef(Value) = compiled_.ok ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TTKArith::get_CallBackData(int32_t* Value) {
  return guard([&] { outRef(Value) = callbackData_; });
}

HRESULT TTKArith::put_CallBackData(int32_t Value) {
  return guard([&] { callbackData_ = Value; });
}

HRESULT TTKArith::get_Unused(BSTR* Value) {
  return guard([&] {
    compileIfNeeded();
    setOut(Value, compiled_.unused);
  });
}

HRESULT TTKArith::get_LCID(int32_t* Value) {
  return guard([&] { outRef(Value) = lcid_; });
}

HRESULT TTKArith::put_LCID(int32_t Value) {
  return guard([&] {
    if (Value == lcid_) return;
    lcid_ = Value;
    compileAttempted_ = false;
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
