// TArithEx: the ArithmeticEx object. It compiles its equation on the first read that needs
// code and evaluates on every read of Value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arith/evaluations_under_way.h"
#include "arith/ex_compiler.h"
#include "arith/ex_numbers.h"
#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

// The compiled code, its number form, and for code with one value (isPureExtended) that value
// or its error once it is known.
struct ExProgram {
  ExCompiled compiled;
  ExNumberCode numbers;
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
  // Code without host calls, draws or the clock has one value per compilation: once it is known
  // as a number, a read returns it here, where the published method's shim can take it in.
  // A number form with a native form is run by EvaluateNative, with nothing else to decide.
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* Value) override {
    if (Value && FCompiled && FCompiledCode) {
      const ExProgram& program = *FCompiledCode;
      if (program.value && program.value->vt == VT_R8) {
        *Value = *program.value;
        return S_OK;
      }
      if (program.numbers.native && !program.pure) return EvaluateNative(Value);
    }
    return Evaluate(Value);
  }
  HRESULT STDMETHODCALLTYPE get_IsOK(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_CallBackData(VARIANT* Value) override;
  HRESULT STDMETHODCALLTYPE put_CallBackData(VARIANT Value) override;
  HRESULT STDMETHODCALLTYPE get_Unused(BSTR* Value) override;

 private:
  // Compiles once after each change of the equation; gives the code the caller is to run (see
  // TTKArith::Compile for why that may differ from the object's own).
  std::shared_ptr<const ExProgram> Compile();
  [[gnu::noinline]] HRESULT Evaluate(VARIANT* Value);  // the read of Value past a known pure number
  [[gnu::noinline]] HRESULT EvaluateNative(VARIANT* Value);  // the number form's native form

  std::string FEquation;
  // Shared with any evaluation still running it (a host callback may recompile the object).
  std::shared_ptr<const ExProgram> FCompiledCode;
  bool FCompiled = false;
  uint64_t FEquationChanges = 0;
  ComPtr<IArithmeticExCallback> FCallBack;
  // On the heap, so an evaluation holds its data by address while a callback sets new data.
  std::unique_ptr<Variant> FCallBackData = std::make_unique<Variant>();

  // Keeps what the object lets go of while evaluations run (a host callback may change it).
  EvaluationsUnderWay FUnderWay;
};

void registerArithmeticEx(frame::TComServer& server);

}  // namespace pendrel::arith
