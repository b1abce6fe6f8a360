// TTKArith: the Arithmetic object. It compiles its equation on the first read that needs code
// and evaluates on every read of Value; ILocale chooses the number separators.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arith/compiler.h"
#include "arith/engine.h"
#include "arith/evaluations_under_way.h"
#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

// The contract's code and its fast form, translated once per compilation.
struct ArithProgram {
  CompiledCode compiled;
  FastCode fast;
};

class TTKArith final : public frame::TAutoObject<TTKArith, IArithmetic, ILocale, IArithmeticColumns> {
 public:
  using TAutoObject::TAutoObject;

  // IArithmetic
  HRESULT STDMETHODCALLTYPE get_Equation(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_Equation(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CallBack(IUnknown** Value) override;
  HRESULT STDMETHODCALLTYPE put_CallBack(IUnknown* Value) override;
  // Code without host calls or draws has one value per compilation: once it is known, a read
  // returns it here, where the published method's shim can take it in, with nothing to call.
  // Code with a native form is run by EvaluateNative, with nothing else to decide.
  HRESULT STDMETHODCALLTYPE get_Value(double* Value) override {
    if (Value && FCompiled && FCompiledCode) {
      const FastCode& fast = FCompiledCode->fast;
      if (fast.pureValue) {
        *Value = *fast.pureValue;
        return S_OK;
      }
      if (fast.native) return EvaluateNative(Value);
    }
    return Evaluate(Value);
  }
  HRESULT STDMETHODCALLTYPE get_IsOK(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_CallBackData(int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE put_CallBackData(int32_t Value) override;
  HRESULT STDMETHODCALLTYPE get_Unused(BSTR* Value) override;
  // ILocale
  HRESULT STDMETHODCALLTYPE get_LCID(int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE put_LCID(int32_t Value) override;
  // IArithmeticColumns: the equation over rows of values (arith/column_evaluation.h). It compiles
  // the equation on its own, with the names bound to the columns: the host's callback and the
  // object's compiled code are neither used nor changed.
  HRESULT STDMETHODCALLTYPE EvaluateColumns(BSTR Names, intptr_t Columns, int32_t Rows, intptr_t Results,
                                            int32_t Options, int32_t Threads, intptr_t FailedRow) override;

 private:
  // Compiles once after each change of the equation or locale; a failure is raised by the
  // read that ran the compilation only. Gives the code the caller is to run: the object's own,
  // or, when the host changed the equation from inside Check, the code of the equation the read
  // started with (the object then compiles again on its next read).
  std::shared_ptr<const ArithProgram> Compile();
  [[gnu::noinline]] HRESULT Evaluate(double* Value);  // the read of Value past a known pure value
  [[gnu::noinline]] HRESULT EvaluateNative(double* Value);  // the compiled code's native form
  IUnknown* CurrentCallBack() const;

  int32_t FLCID = -1;
  NumberSettings FSettings;
  std::string FEquation;  // working text
  // Shared with any evaluation still running it: a host callback may change the equation and
  // read Value again before the outer evaluation has finished with its code.
  std::shared_ptr<const ArithProgram> FCompiledCode;
  bool FCompiled = false;
  uint64_t FEquationChanges = 0;  // counts changes of the equation and locale
  ComPtr<IArithmeticCheckCallback> FCheckCallBack;
  ComPtr<IArithmeticValueCallBack> FValueCallBack;
  ComPtr<IArithmeticArrayCallback> FArrayCallBack;
  ComPtr<IArithmeticVariantCallBack> FVariantCallBack;
  int32_t FCallBackData = 0;

  // Keeps what the object lets go of while evaluations run (a host callback may change it).
  EvaluationsUnderWay FUnderWay;
};

void registerArithmetic(frame::TComServer& server);

}  // namespace pendrel::arith
