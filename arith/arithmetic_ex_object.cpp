#include "arith/arithmetic_ex_object.h"

#include "arith/ex_engine.h"
#include "arith/messages.h"
#include "pendrel/text.h"

namespace pendrel::arith {

using frame::outRef;
using frame::setOut;

TArithEx::TArithEx(frame::TComObjectFactory& factory, IUnknown* controller) : TAutoObject(factory, controller) {
  FCallBackData.vt = VT_UI1;  // the 8-bit integer 0
  FCallBackData.bVal = 0;
}

void TArithEx::Compile() {
  if (FCompiled) return;
  FCompiled = true;  // before the work, so a failure is reported once
  compileExtended(FEquation, FCallBack.get(), FCallBackData, FCompiledCode);
}

HRESULT TArithEx::get_Equation(BSTR* Value) {
  return guard([&] { setOut(Value, FEquation); });
}

HRESULT TArithEx::put_Equation(BSTR Value) {
  return guard([&] {
    FEquation = text::ansiOf(Value);
    FCompiled = false;
  });
}

HRESULT TArithEx::get_CallBack(IArithmeticExCallback** Value) {
  return guard([&] {
    if (FCallBack) FCallBack->AddRef();
    outRef(Value) = FCallBack.get();
  });
}

HRESULT TArithEx::put_CallBack(IArithmeticExCallback* Value) {
  return guard([&] { FCallBack = ComPtr<IArithmeticExCallback>(Value); });
}

HRESULT TArithEx::get_Value(VARIANT* Value) {
  return guard([&] {
    VARIANT& out = outRef(Value);
    Compile();
    if (!FCompiledCode.ok) throw Error(exmsg::kCompileError);
    Variant result = evaluateExtended(FCompiledCode.code, FCallBack.get(), FCallBackData);
    out = result;
    VariantInit(&result);  // handed over
  });
}

HRESULT TArithEx::get_IsOK(VARIANT_BOOL* Value) {
  return guard([&] {
    try {
      Compile();
    } catch (const std::exception&) {
      // IsOK only tells whether the equation compiled; the reason is for Value and Unused.
    }
    outRef(Value) = FCompiledCode.ok ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TArithEx::get_CallBackData(VARIANT* Value) {
  return guard([&] { checkStatus(VariantCopy(&outRef(Value), &FCallBackData)); });
}

HRESULT TArithEx::put_CallBackData(VARIANT Value) {
  return guard([&] { checkStatus(VariantCopyInd(&FCallBackData, &Value)); });
}

HRESULT TArithEx::get_Unused(BSTR* Value) {
  return guard([&] {
    Compile();
    setOut(Value, FCompiledCode.unused);
  });
}

void registerArithmeticEx(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TArithEx::classInfo("TArithEx", CLSID_ArithmeticEx),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::arith
