// The Arithmetic object beside muparser on the same expressions: time per evaluation of
// already compiled code (ours through the Value property) and time per compilation; for
// "2*pi*r^2" also beside muparser asking the host for r and the hand-written floor.
#include <muParser.h>

#include "pendrel/com_util.h"
#include "support/bench_host.h"
#include "support/ratio_reporter.h"

using namespace pendrel;

namespace {

struct Case {
  const char* name;
  const char16_t* ours;
  const char* muparser;
};

// The same expressions in both languages.
const Case kCases[] = {
    {"constants", u"2*3.5+4/2-1+2^3", "2*3.5+4/2-1+2^3"},
    {"one_variable", u"2*pi*r^2", "2*_pi*r^2"},
    {"ten_variables", u"a+b*c-d/e+f*g-h+i*j", "a+b*c-d/e+f*g-h+i*j"},
    {"functions", u"sin(r)+cos(r)*sqrt(r)+exp(-r)+abs(r)", "sin(r)+cos(r)*sqrt(r)+exp(-r)+abs(r)"},
};
const char* kVariables = "rabcdefghij";

// Variables for our evaluator: the host answers the value callback from a table.
class VariableHost final : public Implements<VariableHost, IArithmeticValueCallBack> {
 public:
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR name, SHORT count, int32_t* checkData) override {
    if (count != 0 || SysStringLen(name) != 1) return VARIANT_FALSE;
    for (int i = 0; kVariables[i]; ++i)
      if (name[0] == kVariables[i]) return *checkData = i, VARIANT_TRUE;
    return VARIANT_FALSE;
  }
  // Never inlined into a caller that guesses the object's class (the floor's loop would do so):
  // every caller makes the call.
  [[gnu::noinline]] VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t checkData, double* result) override {
    *result = values[checkData];
    return VARIANT_TRUE;
  }
  double values[11] = {1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
};

// The same variables for the extended evaluator, through IArithmeticExCallback.
class ExVariableHost final : public Implements<ExVariableHost, IArithmeticExCallback> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Value(VARIANT, VARIANT check, VARIANT, VARIANT* result, VARIANT_BOOL* ok) override {
    result->vt = VT_R8;
    result->dblVal = values[check.lVal];
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Check(VARIANT, BSTR name, SHORT count, VARIANT* checkData, VARIANT_BOOL* ok) override {
    *ok = VARIANT_FALSE;
    if (count != 0 || SysStringLen(name) != 1) return S_OK;
    for (int i = 0; kVariables[i]; ++i)
      if (name[0] == kVariables[i]) checkData->vt = VT_I4, checkData->lVal = i, *ok = VARIANT_TRUE;
    return S_OK;
  }
  double values[11] = {1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
};

ComPtr<IArithmetic> makeArithmetic(const char16_t* equation) {
  bench::ensureModuleRegistered();
  ComPtr<IArithmetic> a;
  CoCreateInstance(CLSID_Arithmetic, nullptr, CLSCTX_INPROC_SERVER, IID_IArithmetic, a.putVoid());
  auto host = makeObject<VariableHost>();
  a->put_CallBack(static_cast<IArithmeticValueCallBack*>(host.get()));
  a->put_Equation(Bstr(equation).get());
  return a;
}

void defineVariables(mu::Parser& p, double* values) {
  for (int i = 0; kVariables[i]; ++i) p.DefineVar(std::string(1, kVariables[i]), &values[i]);
}

void OursEvaluate(benchmark::State& state, const Case& c) {
  auto a = makeArithmetic(c.ours);
  double v = 0;
  if (FAILED(a->get_Value(&v))) state.SkipWithError("does not evaluate");
  for (auto _ : state) {
    a->get_Value(&v);
    benchmark::DoNotOptimize(v);
  }
}

void ExtendedEvaluate(benchmark::State& state, const Case& c) {
  bench::ensureModuleRegistered();
  ComPtr<IArithmeticEx> a;
  CoCreateInstance(CLSID_ArithmeticEx, nullptr, CLSCTX_INPROC_SERVER, IID_IArithmeticEx, a.putVoid());
  auto host = makeObject<ExVariableHost>();
  a->put_CallBack(host.get());
  a->put_Equation(Bstr(c.ours).get());
  Variant v;
  if (FAILED(a->get_Value(&v))) state.SkipWithError("does not evaluate");
  for (auto _ : state) {
    VariantClear(&v);
    a->get_Value(&v);
    benchmark::DoNotOptimize(v.dblVal);
  }
}

void MuparserEvaluate(benchmark::State& state, const Case& c, bool optimize) {
  mu::Parser p;
  p.EnableOptimizer(optimize);
  double values[11] = {1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  defineVariables(p, values);
  p.SetExpr(c.muparser);
  p.Eval();
  for (auto _ : state) benchmark::DoNotOptimize(p.Eval());
}

// The floor for "2*pi*r^2" with r from the host: a loop that makes the same call through the
// host's value interface and computes the value in doubles.
void FloorEvaluate(benchmark::State& state) {
  auto host = makeObject<VariableHost>();
  IArithmeticValueCallBack* callback = host.get();
  benchmark::DoNotOptimize(callback);  // called through the interface, as a module would
  for (auto _ : state) {
    double r = 0;
    callback->Value(0, 0, &r);
    double v = 2 * 3.141592653589793 * r * r;
    benchmark::DoNotOptimize(v);
  }
}

// muparser with r as a host function: each evaluation asks the host, as ours does.
double askHost(void* host) {
  double r = 0;
  static_cast<IArithmeticValueCallBack*>(host)->Value(0, 0, &r);
  return r;
}
void MuparserHostEvaluate(benchmark::State& state) {
  auto host = makeObject<VariableHost>();
  mu::Parser p;
  p.DefineFunUserData("r", askHost, static_cast<IArithmeticValueCallBack*>(host.get()), false);  // not folded
  p.SetExpr("2*_pi*r()^2");
  p.Eval();
  for (auto _ : state) benchmark::DoNotOptimize(p.Eval());
}

void OursCompile(benchmark::State& state, const Case& c) {
  auto a = makeArithmetic(c.ours);
  Bstr equation(c.ours);
  VARIANT_BOOL ok;
  for (auto _ : state) {
    a->put_Equation(equation.get());
    a->get_IsOK(&ok);  // compiles
    benchmark::DoNotOptimize(ok);
  }
}

// muparser compiles on the first evaluation after SetExpr, so that evaluation is included.
void MuparserCompile(benchmark::State& state, const Case& c) {
  mu::Parser p;
  double values[11] = {1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  defineVariables(p, values);
  for (auto _ : state) {
    p.SetExpr(c.muparser);
    benchmark::DoNotOptimize(p.Eval());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (const Case& c : kCases) {
    std::string n = c.name;
    benchmark::RegisterBenchmark(("evaluate/ours/" + n).c_str(), OursEvaluate, c);
    benchmark::RegisterBenchmark(("evaluate/extended/" + n).c_str(), ExtendedEvaluate, c);
    benchmark::RegisterBenchmark(("evaluate/muparser/" + n).c_str(), MuparserEvaluate, c, true);
    // Without constant folding, for a like-for-like view of the interpreters.
    benchmark::RegisterBenchmark(("evaluate/muparser_unoptimized/" + n).c_str(), MuparserEvaluate, c, false);
    benchmark::RegisterBenchmark(("compile/ours/" + n).c_str(), OursCompile, c);
    benchmark::RegisterBenchmark(("compile/muparser/" + n).c_str(), MuparserCompile, c);
    ratios.push_back({"evaluate " + n + ": ours / muparser", "evaluate/ours/" + n, "evaluate/muparser/" + n});
    ratios.push_back({"evaluate " + n + ": ours / muparser unoptimized", "evaluate/ours/" + n,
                      "evaluate/muparser_unoptimized/" + n});
    ratios.push_back({"evaluate " + n + ": ArithmeticEx / Arithmetic", "evaluate/extended/" + n, "evaluate/ours/" + n});
    ratios.push_back({"evaluate " + n + ": ArithmeticEx / muparser", "evaluate/extended/" + n, "evaluate/muparser/" + n});
    ratios.push_back({"compile " + n + ": ours / muparser", "compile/ours/" + n, "compile/muparser/" + n});
  }
  // "2*pi*r^2" against the floor and muparser asking the host too.
  benchmark::RegisterBenchmark("evaluate/floor/one_variable", FloorEvaluate);
  benchmark::RegisterBenchmark("evaluate/muparser_host/one_variable", MuparserHostEvaluate);
  ratios.push_back({"evaluate one_variable: ours / floor", "evaluate/ours/one_variable", "evaluate/floor/one_variable"});
  ratios.push_back({"evaluate one_variable: ours / muparser with r from the host", "evaluate/ours/one_variable",
                    "evaluate/muparser_host/one_variable"});
  ratios.push_back({"evaluate one_variable: ArithmeticEx / floor", "evaluate/extended/one_variable",
                    "evaluate/floor/one_variable"});
  return bench::runWithRatios(argc, argv, ratios);
}
