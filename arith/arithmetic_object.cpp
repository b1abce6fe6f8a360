/*
 * Implements the Arithmetic object over a program compiled lazily and shared by pointer. Setting
 * Equation or LCID clears FCompiled and bumps FEquationChanges, so the next read of Value, IsOK or
 * Unused runs Compile, which works on copies and publishes only if nothing changed meanwhile.
 * Evaluate runs the published or freshly compiled code with the callback picked in put_CallBack,
 * and EvaluateNative runs the native form and hands over to the general evaluator when needed.
 * While any evaluation runs, FUnderWay keeps released callbacks and programs alive.
 * EvaluateColumns compiles on its own over caller-owned arrays.
 */
#include "arith/arithmetic_object.h"

#include <sstream>

#include "arith/column_evaluation.h"
#include "arith/engine.h"
#include "arith/messages.h"
#include "arith/native_code.h"
#include "arith/scanner.h"
#include "pendrel/locale_numbers.h"
#include "pendrel/text.h"

namespace pendrel::arith {

using frame::outRef;
using frame::setOut;


namespace {
// Returned once a compilation is marked done but nothing was published, so callers always get a
// non-null program.
const auto kNotCompiled = std::make_shared<const ArithProgram>();
}  // namespace

// The host's Check may set Equation, CallBack or CallBackData, or read Value, on this object:
// the compilation works on its own copies of all it reads, and publishes its code only when the
// equation it compiled is still the object's.
std::shared_ptr<const ArithProgram> TTKArith::Compile() {
  if (FCompiled) return FCompiledCode ? FCompiledCode : kNotCompiled;
  FCompiled = true;  // marked before the work, so a failure is reported once
  const uint64_t changes = FEquationChanges;
  const std::string equation = FEquation;
  const NumberSettings settings = FSettings;
  const ComPtr<IArithmeticCheckCallback> checkCallback = FCheckCallBack;
  const int32_t callbackData = FCallBackData;
  CheckName check;
  if (checkCallback) {
    // Captures the local copies by reference, which stays valid because compileExpression runs
    // inside this call; a nonzero answer from the host accepts the name.
    check = [&](const std::string& name, int16_t count, int32_t& checkData) {
      Bstr wide(text::fromAnsi(name));
      return checkCallback->Check(callbackData, wide.get(), count, &checkData) != 0;
    };
  }
  auto program = std::make_shared<ArithProgram>();
  auto publish = [&] {
    // A setter ran during compilation (say from Check): the program goes to this caller only, and
    // FCompiled, cleared by that setter, forces a fresh compile on the next read.
    if (changes != FEquationChanges) return;
    // An outer evaluation may still hold the old program through a raw pointer, so it is parked
    // rather than freed.
    if (FUnderWay.any() && FCompiledCode) FUnderWay.keep(std::move(FCompiledCode));
    FCompiledCode = program;
  };
  compileThenFinish(
      [&] {
        compileExpression(equation, settings, check, program->compiled);
        program->fast = translate(program->compiled.code);
      },
      publish);
  return program;
}

IUnknown* TTKArith::CurrentCallBack() const {
  // put_CallBack sets at most one of the three, so this order only picks whichever is set.
  if (FValueCallBack) return FValueCallBack.get();
  if (FArrayCallBack) return FArrayCallBack.get();
  return FVariantCallBack.get();
}

HRESULT TTKArith::get_Equation(BSTR* Value) {
  return guard([&] { setOut(Value, FEquation); });
}

HRESULT TTKArith::put_Equation(BSTR Value) {
  return guard([&] {
    FEquation = text::ansiOf(Value);
    FCompiled = false;
    ++FEquationChanges;
  });
}

HRESULT TTKArith::get_CallBack(IUnknown** Value) {
  return guard([&] {
    IUnknown* cb = CurrentCallBack();
    if (cb) cb->AddRef();
    outRef(Value) = cb;
  });
}

HRESULT TTKArith::put_CallBack(IUnknown* Value) {
  return guard([&] {
    if (FUnderWay.any()) {
      // Running evaluations hold these interfaces as raw pointers in Callbacks, so each gets an
      // extra reference parked in FUnderWay before the resets below.
      for (IUnknown* held : {static_cast<IUnknown*>(FValueCallBack.get()), static_cast<IUnknown*>(FArrayCallBack.get()),
                             static_cast<IUnknown*>(FVariantCallBack.get())})
        if (held) FUnderWay.keep(ComPtr<IUnknown>(held));
    }
    FCheckCallBack.reset();
    FValueCallBack.reset();
    FArrayCallBack.reset();
    FVariantCallBack.reset();
    if (!Value) return;
    ComPtr<IUnknown> host(Value);
    // The first interface the host supports wins, in the order value, array, variant, and also
    // serves as the check callback.
    if ((FValueCallBack = host.as<IArithmeticValueCallBack>())) {
      FCheckCallBack = ComPtr<IArithmeticCheckCallback>(FValueCallBack.get());
    } else if ((FArrayCallBack = host.as<IArithmeticArrayCallback>())) {
      FCheckCallBack = ComPtr<IArithmeticCheckCallback>(FArrayCallBack.get());
    } else if ((FVariantCallBack = host.as<IArithmeticVariantCallBack>())) {
      FCheckCallBack = ComPtr<IArithmeticCheckCallback>(FVariantCallBack.get());
    }
  });
}

HRESULT TTKArith::Evaluate(double* Value) {
  return guard([&] {
    double& out = outRef(Value);
    // A callback may replace CallBack or compile a new equation: what this evaluation uses stays
    // alive until it ends (see EvaluationsUnderWay).
    EvaluationsUnderWay::Running running(FUnderWay);
    std::shared_ptr<const ArithProgram> unpublished;  // code compiled for this read only
    const ArithProgram* program = FCompiledCode.get();
    // Also taken when the last compilation published nothing; unpublished then keeps that code
    // alive for this read.
    if (!FCompiled || !program) {
      unpublished = Compile();
      program = unpublished.get();
    }
    if (!program->compiled.ok) throw Error(text(Msg::CompileError));
    const Callbacks callbacks{FValueCallBack.get(), FArrayCallBack.get(), FVariantCallBack.get(), FCallBackData};
    out = evaluate(program->fast, program->compiled.code, callbacks);
  });
}

// The run itself raises nothing (no allocation, host calls do not throw); only the reference
// that takes over when it hands over goes through the guard.
HRESULT TTKArith::EvaluateNative(double* Value) {
  constexpr std::size_t kTape = 16;
  const ArithProgram& program = *FCompiledCode;
  // More outside answers than the tape holds: for example 17 recorded answers go to the general
  // evaluator.
  if (program.fast.outsideAnswers > kTape) return Evaluate(Value);
  EvaluationsUnderWay::Running running(FUnderWay);  // as in Evaluate
  const Callbacks callbacks{FValueCallBack.get(), FArrayCallBack.get(), FVariantCallBack.get(), FCallBackData};
  Recorded tape[kTape];
  NativeFrame frame;
  frame.callbacks = &callbacks;
  frame.tape = tape;
  frame.out = Value;  // the run stores it there (and nothing when it hands over)
  if (program.fast.native->run(frame)) return S_OK;
  // The native run returned false; evaluateAfterNative resumes from the state it left in the
  // frame.
  return guard([&] { *Value = evaluateAfterNative(frame, program.compiled.code, callbacks); });
}

HRESULT TTKArith::get_IsOK(VARIANT_BOOL* Value) {
  return guard([&] {
    bool ok = false;
    try {
      // Compile raises only on the read that actually compiles; later reads see the stored
      // outcome.
      ok = Compile()->compiled.ok;
    } catch (const Error&) {
      // IsOK only tells whether the equation compiled; the reason is for Value and Unused.
    }
    outRef(Value) = ok ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TTKArith::get_CallBackData(int32_t* Value) {
  return guard([&] { outRef(Value) = FCallBackData; });
}

HRESULT TTKArith::put_CallBackData(int32_t Value) {
  return guard([&] { FCallBackData = Value; });
}

HRESULT TTKArith::get_Unused(BSTR* Value) {
  return guard([&] {
    const auto program = Compile();
    setOut(Value, program->compiled.unused);
  });
}

HRESULT TTKArith::get_LCID(int32_t* Value) {
  return guard([&] { outRef(Value) = FLCID; });
}

HRESULT TTKArith::put_LCID(int32_t Value) {
  return guard([&] {
    // An unchanged LCID keeps the compiled code and the change counter as they are.
    if (Value == FLCID) return;
    FLCID = Value;
    FCompiled = false;
    ++FEquationChanges;
    NumberSettings defaults;
    // An unknown locale falls back to the default separators.
    if (auto s = localeSeparators(static_cast<uint32_t>(Value))) {
      FSettings = {s->decimal, s->list};
    } else {
      FSettings = defaults;
    }
  });
}

HRESULT TTKArith::EvaluateColumns(BSTR Names, intptr_t Columns, int32_t Rows, intptr_t Results, int32_t Options,
                                  int32_t Threads, intptr_t FailedRow) {
  // Bit 1 asks for NaN in failing rows; any other bit is refused, so Options 3 gives E_INVALIDARG.
  constexpr int32_t kNanForFailures = 1;
  return guard([&] {
    // FailedRow is an optional address, set to -1 first so it holds -1 even when a check below
    // throws.
    auto* failedRow = reinterpret_cast<int32_t*>(FailedRow);
    if (failedRow) *failedRow = -1;
    if (Rows < 0) throw ComError(E_INVALIDARG, "Rows cannot be negative");
    if (Options & ~kNanForFailures) throw ComError(E_INVALIDARG, "Unknown options " + std::to_string(Options));
    ColumnRequest request;
    std::istringstream names(text::ansiOf(Names));
    // Names split on whitespace: "x y" binds column 0 to x and column 1 to y.
    for (std::string name; names >> name;) request.names.push_back(name);
    if (!request.names.empty() && !Columns) throw ComError(E_POINTER, "Invalid pointer");
    if (Rows > 0 && !Results) throw ComError(E_POINTER, "Invalid pointer");
    request.columns = reinterpret_cast<const double* const*>(Columns);
    request.rows = static_cast<std::size_t>(Rows);
    request.results = reinterpret_cast<double*>(Results);
    request.nanForFailures = (Options & kNanForFailures) != 0;
    // Zero or negative Threads count as one.
    request.threads = static_cast<unsigned>(std::max<int32_t>(Threads, 1));
    const ColumnOutcome outcome = evaluateColumns(FEquation, FSettings, request);
    // Written before the rethrow so the host learns the failing row even when the call fails.
    if (failedRow) *failedRow = static_cast<int32_t>(outcome.failedRow);
    if (outcome.failure) std::rethrow_exception(outcome.failure);
  });
}

void registerArithmetic(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TTKArith::classInfo("TTKArith", CLSID_Arithmetic),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::arith
