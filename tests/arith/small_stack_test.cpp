// The deepest expression the compilers accept, compiled and evaluated on a thread with a 128 KB
// stack (worker pools and musl start threads with small stacks), for every way of nesting.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "arith/compiler.h"
#include "arith/engine.h"
#include "arith/ex_compiler.h"
#include "arith/ex_engine.h"
#include "pendrel/text.h"
#include "pendrel/variant_math.h"

using namespace pendrel;
using namespace pendrel::arith;

namespace {

// The deepest texts nest exactly this many levels and the too-deep texts one more, so the tests
// pin the limit: 64 levels must evaluate and 65 must fail with the nesting error.
constexpr int kDeepest = 64;  // levels of nesting the compilers accept
// 128 * 1024 = 131072 bytes are given to pthread_attr_setstacksize, so every compile and evaluate
// in the tests below runs inside a stack this size.
constexpr std::size_t kSmallStack = 128 * 1024;

// Runs `work` on a new thread with a 128 KB stack and waits for it.
void onSmallStack(std::function<void()> work) {
  // Each ASSERT_EQ returns from this function on failure, so a failed setup step means `work`
  // never runs and the caller finds its result vectors empty.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  // The captureless lambda converts to the plain function pointer pthread_create takes. `work`
  // lives in this frame, so the join on the next line must come before returning.
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// `open` written `levels - 1` times around `inner`, each followed at the end by `close`.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
  // The inner text counts as one level, so `levels` is the depth: nested("(", "1", ")", 3) gives
  // "((1))", with two opens and two closes.
  return repeat(open, levels - 1) + inner + repeat(close, levels - 1);
}

// An array callback that answers f(x) with x.
class Identity final : public Implements<Identity, IArithmeticArrayCallback> {
 public:
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t* checkData) override {
    // The comma expression stores 0 in checkData and returns VARIANT_TRUE, so every name,
    // including `f`, is accepted as an array.
    return *checkData = 0, VARIANT_TRUE;
  }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t, int32_t, intptr_t params, double* result) override {
    *result = reinterpret_cast<const double*>(params)[0];
    return VARIANT_TRUE;
  }
};

// The IDispatch methods give nothing. Check accepts every name, and Value copies element 0 of the
// params safe array into the result, so f(x) is x here too.
class ExIdentity final : public Implements<ExIdentity, IArithmeticExCallback> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Check(VARIANT, BSTR, SHORT, VARIANT*, VARIANT_BOOL* ok) override {
    return *ok = VARIANT_TRUE, S_OK;
  }
  HRESULT STDMETHODCALLTYPE Value(VARIANT, VARIANT, VARIANT params, VARIANT* result, VARIANT_BOOL* ok) override {
    LONG first = 0;
    SafeArrayGetElement(params.parray, &first, result);
    return *ok = VARIANT_TRUE, S_OK;
  }
};

struct Case {
  std::string deepest;  // nested kDeepest levels
  std::string value;    // what it evaluates to
  std::string tooDeep;  // one level more
};

// Compiles with a name check that widens the name to a BSTR and asks `host`, then evaluates with
// `host` as the array callback and formats the double with %g. On an exception it returns the
// message cut to 38 characters: "[AR011] Expression nested too deeply.\r" is exactly 38, so
// anything after the \r is dropped.
std::string numeric(const std::string& text, IArithmeticArrayCallback* host) {
  try {
    CompiledCode code;
    CheckName check = [&](const std::string& name, int16_t count, int32_t& data) {
      Bstr wide(text::fromAnsi(name));
      return host->Check(0, wide.get(), count, &data) != 0;
    };
    compileExpression(text, {}, check, code);
    Callbacks callbacks;
    callbacks.array = host;
    char out[32];
    // With %g the results print as "1", "-1", "0" and "2", which is how the expected values are
    // written.
    std::snprintf(out, sizeof out, "%g", evaluate(code.code, callbacks));
    return out;
  } catch (const std::exception& e) {
    return std::string(e.what()).substr(0, 38);
  }
}

// Same contract as numeric for the extended compiler: the host and `data` go to both compile and
// evaluate, and the resulting variant is turned into text for comparison.
std::string extended(const std::string& text, IArithmeticExCallback* host) {
  try {
    ExCompiled code;
    Variant data;
    compileExtended(text, host, data, code);
    return variants::toText(evaluateExtended(code.code, host, data));
  } catch (const std::exception& e) {
    return std::string(e.what()).substr(0, 38);
  }
}

// Builds the 64-level text and the 65-level text from the same open, inner and close parts.
Case shape(const std::string& open, const std::string& inner, const std::string& close, std::string value) {
  return {nested(open, inner, close, kDeepest), std::move(value), nested(open, inner, close, kDeepest + 1)};
}

}  // namespace

TEST(SmallStack, DeepestNumericExpressions) {
  // Each shape keeps its value at every depth. For "-", the deepest text is 63 minus signs before
  // "1"; 63 is odd, so it gives -1. Nesting sin of 0, or atan2(0, 1), gives 0 again at each level.
  const Case cases[] = {
      shape("(", "1", ")", "1"),
      shape("-", "1", "", "-1"),
      shape("sin ", "0", "", "0"),
      shape("atan2(", "0", ", 1)", "0"),
      shape("f(", "2", ")", "2"),
      shape("#", "0", "", "0"),
  };
  auto host = makeObject<Identity>();
  std::vector<std::string> deepest, tooDeep;
  // Both vectors are filled only on the small-stack thread and read only after onSmallStack has
  // joined it.
  onSmallStack([&] {
    for (const Case& c : cases) {
      deepest.push_back(numeric(c.deepest, host.get()));
      tooDeep.push_back(numeric(c.tooDeep, host.get()));
    }
  });
  // Catches the case where the thread never ran, which leaves `deepest` empty; the indexing below
  // depends on it.
  ASSERT_EQ(deepest.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(deepest[i], cases[i].value) << cases[i].deepest.substr(0, 20);
    EXPECT_EQ(tooDeep[i], "[AR011] Expression nested too deeply.\r") << cases[i].tooDeep.substr(0, 20);
  }
}

TEST(SmallStack, DeepestExtendedExpressions) {
  // The extended set swaps atan2 and # for left and mid, each nesting through its first argument.
  const Case cases[] = {
      shape("(", "1", ")", "1"),
      shape("-", "1", "", "-1"),
      shape("sin ", "0", "", "0"),
      shape("left(", "1", ", '1')", "1"),
      shape("f(", "2", ")", "2"),
      shape("mid(", "1", ", 1, '1')", "1"),
  };
  auto host = makeObject<ExIdentity>();
  std::vector<std::string> deepest, tooDeep;
  onSmallStack([&] {
    for (const Case& c : cases) {
      deepest.push_back(extended(c.deepest, host.get()));
      tooDeep.push_back(extended(c.tooDeep, host.get()));
    }
  });
  ASSERT_EQ(deepest.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(deepest[i], cases[i].value) << cases[i].deepest.substr(0, 20);
    // The extended compiler reports the same limit under its own code, AR111 rather than AR011.
    EXPECT_EQ(tooDeep[i], "[AR111] Expression nested too deeply.\r") << cases[i].tooDeep.substr(0, 20);
  }
}
