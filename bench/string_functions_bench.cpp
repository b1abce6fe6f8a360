// Late-bound calls against direct slot calls, and Match on growing texts.
#include <random>

#include "pendrel/com_util.h"
#include "support/bench_host.h"
#include "support/ratio_reporter.h"

using namespace pendrel;

namespace {

// Each benchmark builds its own object, registering the module first if that is still needed.
ComPtr<IStringFunctions> makeObject() {
  bench::ensureModuleRegistered();
  ComPtr<IStringFunctions> f;
  CoCreateInstance(CLSID_StringFunctions, nullptr, CLSCTX_INPROC_SERVER, IID_IStringFunctions, f.putVoid());
  return f;
}

void DirectSlot(benchmark::State& state) {
  auto f = makeObject();
  Bstr text(u"4711 0815");
  for (auto _ : state) {
    BSTR out = nullptr;
    f->CheckNumberDigit(text.get(), &out);
    benchmark::DoNotOptimize(out);
    // The returned string belongs to the caller, so each iteration frees it.
    SysFreeString(out);
  }
}
BENCHMARK(DirectSlot);

void LateBoundCachedId(benchmark::State& state) {
  auto f = makeObject();
  std::u16string name = u"CheckNumberDigit";
  LPOLESTR names[] = {name.data()};
  DISPID id;
  // The id is looked up once, outside the loop, so only Invoke is timed.
  f->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
  Variant arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"4711 0815");
  // One positional argument and no named ones.
  DISPPARAMS dp{&arg, nullptr, 1, 0};
  for (auto _ : state) {
    Variant result;
    f->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.bstrVal);
  }
}
BENCHMARK(LateBoundCachedId);

void LateBoundByName(benchmark::State& state) {
  auto f = makeObject();
  std::u16string name = u"CheckNumberDigit";
  Variant arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"4711 0815");
  DISPPARAMS dp{&arg, nullptr, 1, 0};
  for (auto _ : state) {
    LPOLESTR names[] = {name.data()};
    DISPID id;
    // The name is looked up on every call, so the gap to LateBoundCachedId is the cost of
    // GetIDsOfNames.
    f->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    Variant result;
    f->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.bstrVal);
  }
}
BENCHMARK(LateBoundByName);

// Two related texts of the given length: the second is the first with one character in eight
// changed, as typed names and their misspellings are.
void Match(benchmark::State& state) {
  auto f = makeObject();
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 random(1);
  std::u16string a(n, u'a'), b;
  for (auto& c : a) c = static_cast<char16_t>(u'a' + random() % 26);
  b = a;
  // Positions 0, 8, 16 and so on get a fresh random letter: for n = 10 that is positions 0 and 8.
  // A drawn letter can equal the old one, so slightly fewer than one in eight actually differ.
  for (std::size_t i = 0; i < n; i += 8) b[i] = static_cast<char16_t>(u'a' + random() % 26);
  Bstr ba(a), bb(b);
  for (auto _ : state) {
    int32_t hits, misses, match;
    f->Match(ba.get(), bb.get(), &hits, &misses, &match);
    benchmark::DoNotOptimize(match);
  }
  state.SetComplexityN(state.range(0));
}
// Complexity() with no argument leaves the library to pick the best-fitting curve.
BENCHMARK(Match)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

}  // namespace

int main(int argc, char** argv) {
  // Each Match ratio compares a tenfold longer text: a cost linear in length gives about 10, a
  // quadratic one about 100.
  return bench::runWithRatios(argc, argv,
                              {{"late-bound (id cached) / direct slot", "LateBoundCachedId", "DirectSlot"},
                               {"late-bound by name / direct slot", "LateBoundByName", "DirectSlot"},
                               {"Match 100 / Match 10", "Match/100", "Match/10"},
                               {"Match 1000 / Match 100", "Match/1000", "Match/100"},
                               {"Match 10000 / Match 1000", "Match/10000", "Match/1000"}});
}
