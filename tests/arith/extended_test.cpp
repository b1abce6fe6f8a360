// The extended evaluator: compiler and engine directly, then the ArithmeticEx object with a
// host written for the test.
#include <gtest/gtest.h>

#include <cfenv>
#include <limits>
#include <tuple>

#include "arith/ex_compiler.h"
#include "arith/ex_engine.h"
#include "arith/ex_native.h"
#include "arith/ex_numbers.h"
#include "arith/random.h"
#include "base/errors.h"
#include "pendrel/com_util.h"
#include "pendrel/text.h"
#include "pendrel/variant_math.h"
#include "harness/module_environment.h"

using namespace pendrel;
using namespace pendrel::arith;

namespace {

// A host that knows `radius` (1.5), `max(...)` and `fail`; it records every call.
class Host final : public IArithmeticExCallback {
 public:
  // QueryInterface hands back this same object for IUnknown, IDispatch and the callback interface,
  // adding a reference each time; any other interface id gets a null pointer and E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IArithmeticExCallback) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // AddRef and Release only count and never delete, because Host lives on the stack; refs starts
  // at 1 for that owner, so the tests can compare it with 1 to see that every reference taken by
  // the evaluator or the object was given back.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Each call is logged as "data/check", where check is the BSTR that Check stored as check data,
  // so the host's name for the term comes back here and picks the answer; a name with no branch,
  // such as "fail", fails the call.
  HRESULT STDMETHODCALLTYPE Value(VARIANT data, VARIANT check, VARIANT params, VARIANT* result,
                                  VARIANT_BOOL* ok) override {
    values.push_back(variants::toText(data) + "/" + variants::toText(check));
    const std::string name = variants::toText(check);
    *ok = VARIANT_TRUE;
    if (name == "radius") {
      result->vt = VT_R8;
      result->dblVal = 1.5;
    } else if (name == "max") {
      // With lo 0 and hi -1 the loop runs no times if the bound calls leave them alone; the bounds
      // are kept so a test can see the arguments arrive zero-based, e.g. max(1, 5, 3) gives {0,
      // 2}.
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(params.parray, 1, &lo);
      SafeArrayGetUBound(params.parray, 1, &hi);
      bounds = {lo, hi};
      // The start value lies below every argument the tests pass, so the largest argument wins;
      // with no arguments -1e300 would be returned.
      double best = -1e300;
      for (LONG i = lo; i <= hi; ++i) {
        Variant e;
        SafeArrayGetElement(params.parray, &i, &e);
        arguments.push_back(variants::toReal(e));
        best = std::max(best, variants::toReal(e));
      }
      result->vt = VT_R8;
      result->dblVal = best;
    } else if (name == "sum") {
      double total = 0;
      for (const Variant& e : arrayElements(params)) total += variants::toReal(e);
      result->vt = VT_R8;
      result->dblVal = total;
    } else if (name == "no") {
      *ok = VARIANT_FALSE;
    } else if (name == "count") {  // an integer
      // count answers VT_I4 rather than a double, so an integer answer also passes through the
      // number form: radius * count + radius is 1.5 * 3 + 1.5 = 6.
      result->vt = VT_I4;
      result->lVal = 3;
    } else if (name == "huge") {
      result->vt = VT_R8;
      result->dblVal = 1e300;
    } else if (name == "nan") {
      result->vt = VT_R8;
      result->dblVal = std::numeric_limits<double>::quiet_NaN();
    } else if (name == "inf") {
      result->vt = VT_R8;
      result->dblVal = std::numeric_limits<double>::infinity();
    } else {
      return failWith(u"host is down");
    }
    return S_OK;
  }
  // Check logs "name/count/data". It accepts radius only with no arguments, max and sum only with
  // some, and the other listed names with any count. explode fails the call itself, and the name
  // is stored as check data for Value to receive.
  HRESULT STDMETHODCALLTYPE Check(VARIANT data, BSTR name, SHORT count, VARIANT* checkData,
                                  VARIANT_BOOL* ok) override {
    const std::string n = text::utf8Of(name);
    checks.push_back(n + "/" + std::to_string(count) + "/" + variants::toText(data));
    if (n == "explode") return failWith(u"check exploded");
    *ok = (n == "radius" && count == 0) || (n == "max" && count > 0) || (n == "sum" && count > 0) || n == "fail" || n == "no" ||
                   n == "count" || n == "huge" || n == "nan" || n == "inf"
               ? VARIANT_TRUE
                                                                                                    : VARIANT_FALSE;
    // checkData is cleared before it is overwritten, so anything it already held is released
    // rather than leaked.
    VariantClear(checkData);
    checkData->vt = VT_BSTR;
    checkData->bstrVal = text::bstrFromUtf8(n);
    return S_OK;
  }
  // failWith leaves an error record carrying the message and returns E_FAIL; the evaluator turns
  // its description into the exception text, as "error: host is down" shows.
  static HRESULT failWith(const char16_t* message) {
    ComPtr<ICreateErrorInfo> record;
    CreateErrorInfo(record.put());
    std::u16string text = message;
    record->SetDescription(text.data());
    SetErrorInfo(0, record.as<IErrorInfo>().get());
    return E_FAIL;
  }

  // The logs let the tests count host calls: checks grows once per name at compile, values once
  // per Value call, and arguments and bounds only for max.
  ULONG refs = 1;
  std::vector<std::string> checks, values;
  std::vector<double> arguments;
  std::pair<LONG, LONG> bounds{0, 0};
};

// run compiles and evaluates with the same data, and folds any std::exception into "error: " plus
// its text, so the tests compare values and messages as one string.
std::string run(const std::string& text, IArithmeticExCallback* host = nullptr) {
  ExCompiled c;
  Variant data;
  try {
    compileExtended(text, host, data, c);
    return variants::toText(evaluateExtended(c.code, host, data));
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// This is the position suffix of a compile error. The bytes \xBB and \xAB surround the token where
// compiling stopped, e.g. "x \xBB+\xAB 1" marks the +; after "At or before" the pair stands empty.
const std::string kAt = "\rAt or before \xBB\xAB in ";

}  // namespace

// The cases fix the precedence: 2^3^2 is (2^3)^2 = 64, and -2^2 is (-2)^2 = 4. They also fix
// conversions: '3' + 4 adds as numbers, while 'ab' + 'cd' joins strings to give "cdab". $FFFFFFFF
// reads as the 32-bit signed value -1.
TEST(Extended, Values) {
  const std::pair<std::string, std::string> cases[] = {
      {"2 + 3 * 4", "14"},           {"2^3^2", "64"},               {"-2^2", "4"},
      {"10 mod 4", "2"},             {"10 % 4", "2"},               {"{note} 1 + {another} 2", "3"},
      {"sin pi", "1.22464679914735E-16"}, {"SIN(PI)", "1.22464679914735E-16"},
      {"7.5 mod 2", "1.5"},          {"-7 mod 3", "-1"},            {"0 ^ 2", "1"},
      {"2 ^ 0.5", "1.4142135623731"}, {"'ab' + 'cd'", "cdab"},      {"'3' + 4", "7"},
      {"'3' - 1", "2"},              {"left(3, 'abcdef')", "abc"},  {"right(2, 'abcdef')", "ef"},
      {"right(10, 'abc')", "abc"},   {"mid(2, 3, 'abcdef')", "cd"}, {"mid(-5, 0, 'abc')", ""},
      {"mid(2, 9, 'abc')", ""},      {"mid(2, 0, 'abc')", "ab"},    {"format(3.14159, '.2f')", "3.14"},
      {"format(255, 'x')", "FF"},    {"format('7', '3d')", "  7"},  {"where(5, (1 < 2))", "5"},
      {"1 < 2", "1"},                {"'a' < 'b'", "1"},            {"'B' < 'a'", "1"},
      {"6 # 0", "0"},                {"#0", "0"},                   {"$FF", "255"},
      {"$FFFFFFFF", "-1"},           {"\"it's\"", "it's"},          {"trim('  x  ')", "x"},
      {"1 & 0", "0"},                {"0 | 3", "1"},                {"1E20 + 0", "1E20"},
      {"abs(-3)", "3"},              {"abs('-2.5')", "2.5"},        {"atan2(0, -1)", "3.14159265358979"},
      {"1 <> 2", "1"},               {"'' = 0", "error: Could not convert variant of type (String) into type (Double)"},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(run(text), value) << text;
  // date depends on the clock, so only the length of a four-digit year is checked.
  EXPECT_EQ(run("date('yyyy')").size(), 4u);
}

// Engine errors may end with "\rStack:" and the operands still pending, e.g. 7 / 0 leaves 7.
// Floating-point faults carry no such suffix, and compile errors carry the position suffix
// instead.
TEST(Extended, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"7 / 0", "error: [AR100] Divide by zero.\rStack: 7"},
      {"7 mod 0", "error: [AR101] Modulus to base zero."},
      {"1 + 'a' mod 0", "error: [AR101] Modulus to base zero.\rStack: 1"},
      {"(-8) ^ (1/3)", "error: Invalid floating point operation"},
      {"sqrt(-1)", "error: Invalid floating point operation"},
      {"ln 0", "error: Floating point division by zero"},
      {"exp 1000", "error: Floating point overflow"},
      {"'x' * 2", "error: Could not convert variant of type (String) into type (Double)"},
      {"left('abcdef', 3)", "error: Could not convert variant of type (String) into type (Integer)"},
      {"format(1, 'D')", "error: [AR127] Invalid value type for format %D."},
      {"format(1, 'd%d')", "error: Format '%d%d' invalid or incompatible with argument"},
      {"where(5, 0)", "error: [AR126] Where(...) clause is not true.\rStack: 5"},
      {"6 # 1e9", "error: [AR128] Too many throws of the dice."},
      {"x + 1", "error: [AR104] Unrecognised expression/term." + kAt + "x \xBB+\xAB 1"},
      {"(1 + 2", "error: [AR102] Mismatched brackets." + kAt + "(1 + 2\xBB"},
      {"'abc", "error: [AR103] Closing character quote not found." + kAt + "'abc\xBB"},
      {"$", "error: [AR105] Could not decode hexadecimal number." + kAt + "$\xBB"},
      {"(", "error: [AR107] Nothing to do." + kAt + "(\xBB"},
      {"atan2(1+1, 2)", "error: [AR110] Expected a comma." + kAt + "atan2(1\xBB+\xAB" "1, 2)"},
      {"left 3", "error: [AR109] Expected an opening bracket." + kAt + "left \xBB" "3\xAB"},
      {"deriv(x)", "error: [AR104] Unrecognised expression/term." + kAt + "deriv\xBB(\xAB" "x)"},
      {"1 + * 2", "error: [AR104] Unrecognised expression/term." + kAt + "1 + \xBB*\xAB 2"},
      {"", "error: [AR107] Nothing to do."},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(run(text), message) << text;
  // 100000 open brackets pass the nesting limit before any other error can arise; rfind(..., 0) ==
  // 0 checks only the message's prefix.
  std::string deep(100000, '(');
  EXPECT_EQ(run(deep).rfind("error: [AR111] Expression nested too deeply.", 0), 0u);
}

// Compiling stops at the first token it cannot continue with, keeps the rest in unused and still
// sets ok; a line break also ends the equation, so "1\r\n+ 2" leaves "+ 2" unused.
TEST(Extended, UnusedTextAndTheEndOfTheCode) {
  ExCompiled c;
  Variant data;
  compileExtended("1 + 2 xyz", nullptr, data, c);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.unused, "xyz");
  compileExtended("1 2", nullptr, data, c);
  EXPECT_EQ(c.unused, "2");
  compileExtended("1\r\n+ 2", nullptr, data, c);
  EXPECT_EQ(c.unused, "+ 2");
  // A failed compile throws Error, clears ok and still ends the code with opcode 0, while an empty
  // equation throws and leaves no code at all.
  EXPECT_THROW(compileExtended("(1 + 2", nullptr, data, c), Error);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(variants::toInt(c.code.back()), 0) << "the end opcode follows a failure too";
  EXPECT_THROW(compileExtended("", nullptr, data, c), Error);
  EXPECT_TRUE(c.code.empty()) << "an empty equation leaves no code";
}

// Compiling calls Check once per name with its argument count and the current data (42), and
// evaluating calls Value: 2 * 1.5 + max(1, 5, 3) = 3 + 5 = 8.
TEST(Extended, HostCalls) {
  Host host;
  Variant data = variants::fromInt(42);
  ExCompiled c;
  compileExtended("2 * radius + max(1, 5, 3)", &host, data, c);
  EXPECT_EQ(host.checks, (std::vector<std::string>{"radius/0/42", "max/3/42"}));
  Variant value = evaluateExtended(c.code, &host, data);
  EXPECT_EQ(variants::toText(value), "8");
  EXPECT_EQ(host.arguments, (std::vector<double>{1, 5, 3}));
  EXPECT_EQ(host.bounds, (std::pair<LONG, LONG>{0, 2}));
  // The same code evaluated with other data shows that Value receives the data given to
  // evaluateExtended, not the data given at compile time.
  Variant other = variants::fromText("new data");
  evaluateExtended(c.code, &host, other);
  EXPECT_EQ(host.values.back(), "new data/max") << "the data current at evaluation goes to the host";

  // no passes Check but Value answers false, which gives AR124. fail passes Check, but its Value
  // call fails with the host's message. explode fails during Check, at compile time.
  EXPECT_EQ(run("no + 1", &host), "error: [AR124] No user functions available.");
  EXPECT_EQ(run("fail", &host), "error: host is down");
  EXPECT_EQ(run("1 + explode", &host), "error: check exploded");
  // One argument plus twenty more, 21 in all, overflow the evaluator's stack; only the start of
  // the message is compared.
  std::string many = "max(1";
  for (int i = 0; i < 20; ++i) many += ",1";
  many += ")";  // 21 arguments
  EXPECT_EQ(run(many, &host).rfind("error: [AR122] Stack overflow.", 0), 0u);
  // After the failed runs refs is back at 1, so each reference taken on the host was released on
  // the error paths too.
  EXPECT_EQ(host.refs, 1u);
}

// A new object with no equation answers Value with E_UNEXPECTED and an AR107 record, reports IsOK
// false and holds VT_UI1 callback data.
TEST(ArithmeticExObject, LateBoundWithAHost) {
  auto object = test::create<IArithmeticEx>(CLSID_ArithmeticEx);
  ASSERT_TRUE(object);
  Variant v;
  EXPECT_EQ(object->get_Value(&v), E_UNEXPECTED);
  EXPECT_EQ(test::takeErrorRecord().description, u"[AR107] Nothing to do.");
  VARIANT_BOOL ok = VARIANT_TRUE;
  object->get_IsOK(&ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  Variant data;
  object->get_CallBackData(&data);
  EXPECT_EQ(data.vt, VT_UI1);

  // put and get work through late binding: they look up the DISPID by name, then call Invoke. A
  // property put must name its argument DISPID_PROPERTYPUT.
  auto dispatch = object.as<IDispatch>();
  auto put = [&](const char16_t* name, VARIANT value) {
    std::u16string n = name;
    LPOLESTR names[] = {n.data()};
    DISPID id;
    dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &putId, 1, 1};
    return dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
  };
  // out is cleared before each Invoke, so a string left from the last read is freed before it is
  // overwritten.
  auto get = [&](const char16_t* name, Variant& out, EXCEPINFO* excep = nullptr) {
    std::u16string n = name;
    LPOLESTR names[] = {n.data()};
    DISPID id;
    dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VariantClear(&out);
    return dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, excep, nullptr);
  };
  // hostRef presents the stack Host as IDispatch. Its AddRef pairs with the VariantClear at the
  // end, so refs returns to 1 only if the object released every reference of its own.
  Host host;
  Variant hostRef;
  hostRef.vt = VT_DISPATCH;
  hostRef.pdispVal = &host;
  host.AddRef();
  ASSERT_EQ(put(u"CallBack", hostRef), S_OK);
  ASSERT_EQ(put(u"Equation", variants::fromText("2 * radius")), S_OK);
  Variant result;
  // 2 * radius = 3 comes back as VT_R8.
  ASSERT_EQ(get(u"Value", result), S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_EQ(result.dblVal, 3);
  // The second read compiles nothing new: checks stays at one while values grows with each read.
  ASSERT_EQ(get(u"Value", result), S_OK);
  EXPECT_EQ(host.checks.size(), 1u) << "checked once";
  EXPECT_EQ(host.values.size(), 2u) << "valued on every read";

  ASSERT_EQ(put(u"Equation", variants::fromText("'ab' + 'cd'")), S_OK);
  ASSERT_EQ(get(u"Value", result), S_OK);
  EXPECT_EQ(text::view(result.bstrVal), u"cdab");

  ASSERT_EQ(put(u"Equation", variants::fromText("1 + 2 xyz")), S_OK);
  ASSERT_EQ(get(u"Unused", result), S_OK);
  EXPECT_EQ(text::view(result.bstrVal), u"xyz");

  // An empty Variant clears CallBack, so the unknown x fails to compile. Invoke then reports
  // DISP_E_EXCEPTION with the message in EXCEPINFO, and the caller frees its three strings.
  Variant nothing;
  ASSERT_EQ(put(u"CallBack", nothing), S_OK);
  ASSERT_EQ(put(u"Equation", variants::fromText("x + 1")), S_OK);
  EXCEPINFO excep{};
  EXPECT_EQ(get(u"Value", result, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(text::view(excep.bstrDescription), u"[AR104] Unrecognised expression/term.\rAt or before \u00BB\u00AB in x \u00BB+\u00AB 1");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  // The record left by the failed Invoke is dropped first; a direct read afterwards reports AR123
  // rather than the compile message.
  test::takeErrorRecord();
  EXPECT_EQ(object->get_Value(&v), E_UNEXPECTED);
  EXPECT_EQ(test::takeErrorRecord().description, u"[AR123] Error compiling expression.");
  VariantClear(&hostRef);
  EXPECT_EQ(host.refs, 1u) << "the object let go of the host";
}

// A trapping processor stops at the first step that faults, also inside one function's formula.
TEST(Extended, TheFirstFaultWins) {
  // Pairs with their operands swapped show that the fault of whichever step runs first is the one
  // reported.
  const std::pair<std::string, std::string> cases[] = {
      {"tanh 20000", "error: Floating point overflow"},
      {"acosh(-1)", "error: Floating point division by zero"},
      {"10^5000 + sqrt(-1)", "error: Floating point overflow"},
      {"sqrt(-1) + 10^5000", "error: Invalid floating point operation"},
      {"ln 0 + 1/0", "error: Floating point division by zero"},
      {"cosh 20000 - 1", "error: Floating point overflow"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(run(text), message) << text;
}

// An argument beyond the double range is an overflow where it is computed, before the host
// is called; the host's own sum of large arguments is its business.
TEST(Extended, AnArgumentBeyondTheDoubleRangeIsTheFirstFault) {
  // Each case also gives the expected number of Value calls. It runs on the checked engine and on
  // the number code with the general code beside it, and both must give the same message and
  // calls: in sum(1) + sum(2, huge^2), sum(1) and huge are two calls, and then the overflow stops
  // the second sum.
  const std::tuple<std::string, std::string, std::size_t> cases[] = {
      {"sum(2^2000)", "error: Floating point overflow", 0},
      {"sum(2^2000)*0", "error: Floating point overflow", 0},
      {"sum(radius, 1e300*1e300) + sqrt(-1)", "error: Floating point overflow", 1},
      {"sum(1) + sum(2, huge^2)", "error: Floating point overflow", 2},  // huge, then no call
      {"sum(sqrt(-1), 2^2000)", "error: Invalid floating point operation", 0},
      {"sum(2^1023)/2^1023", "1", 1},
  };
  for (const auto& [text, message, calls] : cases) {
    for (const bool checked : {true, false}) {
      Host host;
      Variant data;
      ExCompiled c;
      compileExtended(text, &host, data, c);
      std::string value;
      // Flags are cleared before the run, so the check below sees only what the evaluation left
      // behind: it must leave none, even after an error.
      std::feclearexcept(FE_ALL_EXCEPT);
      try {
        value = variants::toText(checked ? evaluateExtendedChecked(c.code, &host, data)
                                         : evaluateExtended(translateNumbers(c.code), c.code, &host, data));
      } catch (const std::exception& e) {
        value = std::string("error: ") + e.what();
      }
      const char* which = checked ? " (checked)" : " (fast)";
      EXPECT_EQ(value, message) << text << which;
      EXPECT_EQ(host.values.size(), calls) << text << which;
      EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << text << which;
    }
  }
}

// An empty string on the stack still takes a slot in the listing, which runs from the top down: 1
// + ('' + 7/0) gives "7, , 1".
TEST(Extended, AnEmptyTextKeepsItsPlaceInTheStackDecoration) {
  const std::pair<std::string, std::string> cases[] = {
      {"1 + where('', 0)", "error: [AR126] Where(...) clause is not true.\rStack: , 1"},
      {"1 + ('' + 7/0)", "error: [AR100] Divide by zero.\rStack: 7, , 1"},
      {"'' + ('' + where('', 0))", "error: [AR126] Where(...) clause is not true.\rStack: , , "},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(run(text), message) << text;
}

// The evaluation that found a fault late evaluates again, checked, with the host's answers
// replayed: the host sees each call once, and none after the first fault.
TEST(Extended, AFaultFoundLateDoesNotCallTheHostAgain) {
  // A late fault leads to a checked re-run that replays the host's answers, so calls counts each
  // Value only once; in radius * 2 + (radius / 0) both radius calls happen before AR100 and appear
  // as 1.5, 3.
  const std::tuple<std::string, std::string, std::size_t> cases[] = {
      {"radius + sqrt(-1)", "error: Invalid floating point operation", 1},
      {"sqrt(-1) + radius", "error: Invalid floating point operation", 0},
      {"radius + ln 0 + radius", "error: Floating point division by zero", 1},
      {"radius * 2 + (radius / 0)", "error: [AR100] Divide by zero.\rStack: 1.5, 3", 2},
      {"radius + 10^5000 + ('x' * 2)", "error: Floating point overflow", 1},  // before a conversion error
  };
  for (const auto& [text, message, calls] : cases) {
    Host host;
    EXPECT_EQ(run(text, &host), message) << text;
    EXPECT_EQ(host.values.size(), calls) << text;
  }
  // Two draws after a reset record the first and second die values the sequence yields.
  resetRandomSeed();
  const std::string first = std::to_string(randomBelow(6) + 1), second = std::to_string(randomBelow(6) + 1);
  resetRandomSeed();
  // The fast run draws once, then faults; the checked re-run replays that draw instead of throwing
  // again, so the next #6 gets the second value.
  EXPECT_EQ(run("#6 + (1 + ln 0)"), "error: Floating point division by zero");
  EXPECT_EQ(run("#6"), second) << "the checked run took the recorded draw: " << first;
  resetRandomSeed();
  EXPECT_EQ(run("1e34 # 3"), "error: Invalid floating point operation") << "too many faces";
  EXPECT_EQ(run("#6"), first) << "no die was thrown after the fault";
}

namespace {

// value holds "vt:text", so the variant type is compared along with the text, or else the error
// message; calls is the host's Value log.
struct Outcome {
  std::string value;  // kind and text, or the message
  std::vector<std::string> calls;
};

// Form picks the checked engine, the interpreted number code, or native code built from that
// number code.
enum class Form { Checked, Numbers, Native };

Outcome outcome(const std::string& text, Form form) {
  Host host;
  Variant data;
  ExCompiled c;
  compileExtended(text, &host, data, c);
  ExNumberCode numbers = translateNumbers(c.code);
  // nativeAllowed is cleared and native is set only for Form::Native, so the Numbers and Native
  // forms differ only in that field.
  numbers.nativeAllowed = false;
  if (form == Form::Native) numbers.native = makeExNative(numbers);
  Outcome out;
  try {
    Variant v = form != Form::Checked ? evaluateExtended(numbers, c.code, &host, data)
                                      : evaluateExtendedChecked(c.code, &host, data);
    out.value = std::to_string(v.vt) + ":" + variants::toText(v);
  } catch (const std::exception& e) {
    out.value = std::string("error: ") + e.what();
  }
  out.calls = host.values;
  return out;
}

// Translation yields no steps when an equation has no number form. On x86-64, every number form
// must also build into native code.
bool hasNumberForm(const std::string& text) {
  Host host;
  Variant data;
  ExCompiled c;
  compileExtended(text, &host, data, c);
  const ExNumberCode numbers = translateNumbers(c.code);
#if defined(__x86_64__)
  if (!numbers.steps.empty()) {
    EXPECT_NE(makeExNative(numbers), nullptr) << text << ": a number form has a native form";
  }
#endif
  return !numbers.steps.empty();
}

}  // namespace

// Arithmetic on doubles runs on plain doubles; whatever it cannot prove or hold goes to the
// general machine with the host's answers taken back: the same value or message as the checked
// run, and each host call made once.
TEST(Extended, TheNumberFormGivesTheCheckedRunsOutcome) {
  // A "5:" prefix is VT_R8. An empty expectation leaves only the agreement between forms to be
  // checked. The first case is 2π·2.25 − 0.375 + e ≈ 14.1372 − 0.375 + 2.7183 = 16.4804.
  const std::pair<std::string, std::string> cases[] = {
      {"2 * pi * radius ^ 2 - radius / 4 + e", "5:16.4804487696131"},
      {"sqrt(radius) + sin radius * cos radius - abs(-radius) + exp(-radius) + ln radius + log radius", ""},
      {"atan radius + tan radius + radius ^ -3 + radius ^ 0", ""},
      {"radius / (radius - radius)", "error: [AR100] Divide by zero.\rStack: 1.5"},
      {"huge * huge + radius", "error: Floating point overflow"},
      {"radius + huge ^ 2", "error: Floating point overflow"},
      {"exp(radius * 1000) + radius", "error: Floating point overflow"},
      {"sqrt(-radius) + radius", "error: Invalid floating point operation"},
      {"ln(radius - radius) + radius", "error: Floating point division by zero"},
      {"(radius - radius) ^ 2 + radius", "5:2.5"},  // 0^2 is the byte 1
      {"radius * count + radius", "5:6"},
      {"radius + nan * 2 + radius", "5:NAN"},
      {"radius * no + radius", "error: [AR124] No user functions available.\rStack: 1.5"},
      {"radius + fail + radius", "error: host is down"},
  };
  // Each form runs with a fresh host, so the value and the call log must match the checked run
  // exactly, failures included.
  for (const auto& [text, expected] : cases) {
    EXPECT_TRUE(hasNumberForm(text)) << text;
    const Outcome checked = outcome(text, Form::Checked), numbers = outcome(text, Form::Numbers);
    if (!expected.empty()) {
      EXPECT_EQ(checked.value, expected) << text;
    }
    EXPECT_EQ(numbers.value, checked.value) << text;
    EXPECT_EQ(numbers.calls, checked.calls) << text;
    const Outcome native = outcome(text, Form::Native);
    EXPECT_EQ(native.value, checked.value) << text << " (native)";
    EXPECT_EQ(native.calls, checked.calls) << text << " (native)";
  }
  // A comparison, a host call with arguments, a string, mod and a fractional power each keep the
  // equation out of the number form, while radius ^ -3 above stays in it.
  for (const char* general : {"radius < 2", "max(radius, 2)", "'a' + radius", "radius mod 2", "radius ^ 0.5"})
    EXPECT_FALSE(hasNumberForm(general)) << general;
}

// e is exp(1) rounded under the host's rounding: the number form follows a change of the mode.
TEST(Extended, TheNumberFormsEFollowsTheRoundingMode) {
  // e is compiled alone, and the fast and checked results must match under each rounding mode. The
  // mode is restored before the comparison, and the final to-nearest pass checks the return from
  // the directed modes.
  ExCompiled c;
  Variant data;
  compileExtended("e", nullptr, data, c);
  const ExNumberCode numbers = translateNumbers(c.code);
  ASSERT_FALSE(numbers.steps.empty());
  const int mode = std::fegetround();
  for (int rounding : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(rounding);
    const double fast = evaluateExtended(numbers, c.code, nullptr, data).dblVal;
    const double checked = evaluateExtendedChecked(c.code, nullptr, data).dblVal;
    std::fesetround(mode);
    EXPECT_EQ(fast, checked) << rounding;
  }
}

// inf/inf in a modulus is the first fault, before its NaN fails to convert to an integer; and
// no flag of the evaluation is left to the host after an error.
TEST(Extended, AModulusOfInfinitiesFaultsAndNoFlagIsLeftBehind) {
  // In inf mod inf the invalid operation comes before the NaN conversion error, while a NaN
  // answered by the host raises no fault and fails only at the conversion.
  const std::pair<std::string, std::string> cases[] = {
      {"inf mod inf", "error: Invalid floating point operation"},
      {"left(nan, 'abc')", "error: Could not convert variant of type (Double) into type (Integer)"},
      {"1 + (inf - inf) mod 2", "error: Invalid floating point operation"},
  };
  for (const auto& [text, message] : cases) {
    Host host;
    // Flags are cleared first, so the check after the run sees only flags the evaluation left for
    // the host.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(run(text, &host), message) << text;
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << text;
  }
}
