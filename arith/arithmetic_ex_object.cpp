#include "arith/arithmetic_ex_object.h"

#include "arith/ex_engine.h"
#include "arith/ex_native.h"
#include "arith/messages.h"
#include "arith/scanner.h"
#include "pendrel/text.h"

namespace pendrel::arith {

using frame::outRef;
using frame::setOut;

TArithEx::TArithEx(frame::TComObjectFactory& factory, IUnknown* controller) : TAutoObject(factory, controller) {
  FCallBackData->vt = VT_UI1;  // the 8-bit integer 0
  FCallBackData->bVal = 0;
}

namespace {
const auto kNotCompiled = std::make_shared<const ExProgram>();
}  // namespace

// The host's Check may change this object or read its Value: the compilation works on copies of
// the equation, the callback and its data, and publishes only while the equation is unchanged.
std::shared_ptr<const ExProgram> TArithEx::Compile() {
  if (FCompiled) return FCompiledCode ? FCompiledCode : kNotCompiled;
  FCompiled = true;  // before the work, so a failure is reported once
  const uint64_t changes = FEquationChanges;
  const std::string equation = FEquation;
  const ComPtr<IArithmeticExCallback> callback = FCallBack;
  const Variant callbackData = *FCallBackData;
  auto program = std::make_shared<ExProgram>();
  auto publish = [&] {
    if (changes != FEquationChanges) return;
    if (FUnderWay.any() && FCompiledCode) FUnderWay.keep(std::move(FCompiledCode));
    FCompiledCode = program;
  };
  compileThenFinish(
      [&] {
        compileExtended(equation, callback.get(), callbackData, program->compiled);
        program->pure = isPureExtended(program->compiled.code);
        if (program->compiled.ok) program->numbers = translateNumbers(program->compiled.code);
      },
      publish);
  return program;
}

HRESULT TArithEx::get_Equation(BSTR* Value) {
  return guard([&] { setOut(Value, FEquation); });
}

HRESULT TArithEx::put_Equation(BSTR Value) {
  return guard([&] {
    FEquation = text::ansiOf(Value);
    FCompiled = false;
    ++FEquationChanges;
  });
}

HRESULT TArithEx::get_CallBack(IArithmeticExCallback** Value) {
  return guard([&] {
    if (FCallBack) FCallBack->AddRef();
    outRef(Value) = FCallBack.get();
  });
}

HRESULT TArithEx::put_CallBack(IArithmeticExCallback* Value) {
  return guard([&] {
    if (FUnderWay.any() && FCallBack) FUnderWay.keep(std::move(FCallBack));
    FCallBack = ComPtr<IArithmeticExCallback>(Value);
  });
}

HRESULT TArithEx::Evaluate(VARIANT* Value) {
  return guard([&] {
    VARIANT& out = outRef(Value);
    // A callback may replace CallBack or its data, or compile a new equation: what this
    // evaluation uses stays alive until it ends (see EvaluationsUnderWay).
    EvaluationsUnderWay::Running running(FUnderWay);
    std::shared_ptr<const ExProgram> unpublished;  // code compiled for this read only
    const ExProgram* program = FCompiledCode.get();
    if (!FCompiled || !program) {
      unpublished = Compile();
      program = unpublished.get();
    }
    if (!program->compiled.ok) throw Error(text(ExMsg::CompileError));
    if (program->pure) {
      if (program->error) throw Error(*program->error);
      if (!program->value) {
        try {
          program->value = evaluateExtended(program->numbers, program->compiled.code, nullptr, *FCallBackData);
        } catch (const Error& e) {
          program->error = e.what();
          throw;
        }
      }
      checkStatus(VariantCopy(&out, &*program->value));
      return;
    }
    Variant result = evaluateExtended(program->numbers, program->compiled.code, FCallBack.get(), *FCallBackData);
    out = result;
    VariantInit(&result);  // handed over
  });
}

// The run itself raises nothing (no allocation, host calls do not throw); only the general
// machine that takes over when it hands over goes through the guard.
HRESULT TArithEx::EvaluateNative(VARIANT* Value) {
  constexpr std::size_t kAnswers = 16;
  const ExProgram& program = *FCompiledCode;
  if (program.numbers.hostCalls > kAnswers) return Evaluate(Value);
  EvaluationsUnderWay::Running running(FUnderWay);  // as in Evaluate
  double answers[kAnswers];
  ExNativeFrame frame;
  frame.callback = FCallBack.get();
  frame.callbackData = FCallBackData.get();
  frame.code = &program.compiled.code;
  frame.answers = answers;
  if (program.numbers.native->run(frame)) {
    Value->vt = VT_R8;
    Value->dblVal = frame.value;
    return S_OK;
  }
  return guard([&] {
    Variant result = evaluateAfterExNative(frame, program.compiled.code, frame.callback, *frame.callbackData);
    *Value = result;
    VariantInit(&result);  // handed over
  });
}

HRESULT TArithEx::get_IsOK(VARIANT_BOOL* Value) {
  return guard([&] {
    bool ok = false;
    try {
      ok = Compile()->compiled.ok;
    } catch (const std::exception&) {
      // IsOK only tells whether the equation compiled; the reason is for Value and Unused.
    }
    outRef(Value) = ok ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TArithEx::get_CallBackData(VARIANT* Value) {
  return guard([&] { checkStatus(VariantCopy(&outRef(Value), FCallBackData.get())); });
}

HRESULT TArithEx::put_CallBackData(VARIANT Value) {
  return guard([&] {
    auto data = std::make_unique<Variant>();
    checkStatus(VariantCopyInd(data.get(), &Value));
    if (FUnderWay.any()) FUnderWay.keep(std::move(FCallBackData));
    FCallBackData = std::move(data);
  });
}

HRESULT TArithEx::get_Unused(BSTR* Value) {
  return guard([&] {
    const auto program = Compile();
    setOut(Value, program->compiled.unused);
  });
}

void registerArithmeticEx(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TArithEx::classInfo("TArithEx", CLSID_ArithmeticEx),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::arith
