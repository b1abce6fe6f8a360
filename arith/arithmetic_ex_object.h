// TArithEx: the ArithmeticEx object. It compiles its equation on the first read that needs
// code and evaluates on every read of Value.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "arith/ex_compiler.h"
#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

// The compiled code, and for code with one value (isPureExtended) that value or its error once
// it is known.
struct ExProgram {
  ExCompiled compiled;
  bool pure = false;
  mutable std::optional<Variant> value;
  mutable std::optional<std::string> error;
};

class TArithEx final : public frame::TAutoObject<TArithEx, IArithmeticEx> {
 public:
  TArithEx(frame::TComObjectFactory& factory, IUnknown* controller);

  HRESULT STDMETHODCALLTYPE get_Equation(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_Equation(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CallBack(IArithmeticExCallback** Value) override;
  HRESULT STDMETHODCALLTYPE put_CallBack(IArithmeticExCallback* Value) override;
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE get_IsOK(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_CallBackData(VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE put_CallBackData(VARIANT Value) override;
  HRESULT STDMETHODCALLTYPE get_Unused(BSTR* Value) override;

 private:
  // Compiles once after each change of the equation; gives the code the caller is to run (see
  // TTKArith::Compile for why that may differ from the object's own).
  std::shared_ptr<const ExProgram> Compile();

  std::string FEquation;
  // Shared with any evaluation still running it (a host callback may recompile the object).
  std::shared_ptr<const ExProgram> FCompiledCode;
  bool FCompiled = false;
  uint64_t FEquationChanges = 0;
  ComPtr<IArithmeticExCallback> FCallBack;
  Variant FCallBackData;
};

void registerArithmeticEx(frame::TComServer& server);

}  // namespace pendrel::arith
