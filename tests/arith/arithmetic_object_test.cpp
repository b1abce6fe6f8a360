// The Arithmetic object as hosts use it: late-bound, with callbacks written for the test.
#include <gtest/gtest.h>

#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// The host side of the four callback interfaces; which value interface it answers is chosen
// per test. Names are accepted by a table; every call is recorded.
enum class Offer { Value, Array, Variant, CheckOnly };

// One object implements all three value interfaces. offer_ decides which of them QueryInterface
// hands out, so a test picks the host's kind without another class.
class Host final : public IArithmeticValueCallBack, public IArithmeticArrayCallback, public IArithmeticVariantCallBack {
 public:
  explicit Host(Offer offer) : offer_(offer) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown and the check interface are answered for every offer through the value-interface
    // base. CheckOnly therefore answers nothing else, and a value interface is never found on it.
    if (riid == IID_IUnknown || riid == IID_IArithmeticCheckCallback)
      *ppv = static_cast<IArithmeticValueCallBack*>(this);
    else if (riid == IID_IArithmeticValueCallBack && offer_ == Offer::Value)
      *ppv = static_cast<IArithmeticValueCallBack*>(this);
    else if (riid == IID_IArithmeticArrayCallback && offer_ == Offer::Array)
      *ppv = static_cast<IArithmeticArrayCallback*>(this);
    else if (riid == IID_IArithmeticVariantCallBack && offer_ == Offer::Variant)
      *ppv = static_cast<IArithmeticVariantCallBack*>(this);
    if (!*ppv) return E_NOINTERFACE;
    // A successful query adds a reference, as COM requires. The tests use refs to see that the
    // object released everything it took.
    AddRef();
    return S_OK;
  }
  // The counts only record. The host lives on the stack, so reaching zero deletes nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }

  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t data, BSTR name, SHORT count, int32_t* checkData) override {
    // Each check is recorded as "name/count/data". For example, radius checked with callback data
    // 42 gives "radius/0/42".
    checks.push_back(text::utf8Of(name) + "/" + std::to_string(count) + "/" + std::to_string(data));
    std::string n = text::utf8Of(name);
    // Each accepted name gets its own checkData so that Value can tell them apart. "nope" is
    // accepted here but then fails in Value.
    if (n == "radius") return *checkData = 11, VARIANT_TRUE;
    if (n == "f") return *checkData = 22, VARIANT_TRUE;
    if (n == "nope") return *checkData = 33, VARIANT_TRUE;
    return VARIANT_FALSE;
  }
  // IArithmeticValueCallBack
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t data, int32_t checkData, double* result) override {
    values.push_back(std::to_string(data) + "/" + std::to_string(checkData));
    // Answering false for checkData 33 makes a read of "nope" fail at run time.
    if (checkData == 33) return VARIANT_FALSE;
    *result = 1.5;
    return VARIANT_TRUE;
  }
  // IArithmeticArrayCallback
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t checkData, int32_t count, intptr_t params, double* result) override {
    const auto* p = reinterpret_cast<const double*>(params);
    // Eleven slots are copied so that the test can see the unused slots after the arguments are
    // zero.
    arrays.assign(p, p + 11);
    counts.push_back(count);
    *result = checkData == 22 ? p[0] + p[1] + p[2] : 1.5;
    return VARIANT_TRUE;
  }
  // IArithmeticVariantCallBack
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t, int32_t count, VARIANT params, double* result) override {
    counts.push_back(count);
    EXPECT_EQ(params.vt, VT_ARRAY | VT_R8);
    // The bounds start at -1 and -2, so a bound call that does not write is visible. An empty
    // array gives 0 and -1, and the loop does not run.
    LONG lo = -1, hi = -2;
    SafeArrayGetLBound(params.parray, 1, &lo);
    SafeArrayGetUBound(params.parray, 1, &hi);
    bounds = {lo, hi};
    double sum = 0;
    for (LONG i = lo; i <= hi; ++i) {
      double v;
      SafeArrayGetElement(params.parray, &i, &v);
      arrays.push_back(v);
      sum += v;
    }
    *result = sum;
    return VARIANT_TRUE;
  }

  Offer offer_;
  // It starts at 1 for the test's own reference, which the tests compare against after the object
  // lets go.
  ULONG refs = 1;
  std::vector<std::string> checks, values;
  std::vector<double> arrays;
  std::vector<int32_t> counts;
  std::pair<LONG, LONG> bounds{0, 0};
};

class ArithmeticTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = test::create<IArithmetic>(CLSID_Arithmetic);
    ASSERT_TRUE(object);
  }
  void setEquation(std::u16string_view text) { ASSERT_EQ(object->put_Equation(Bstr(text).get()), S_OK); }
  // The value, or the failure's description.
  std::variant<double, std::u16string> value() {
    // v starts at -1 so that the check below can see the object cleared it to 0 on failure.
    double v = -1;
    HRESULT hr = object->get_Value(&v);
    if (SUCCEEDED(hr)) return v;
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_EQ(v, 0) << "the out value is cleared first";
    return test::takeErrorRecord().description;
  }
  bool isOk() {
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that wrote nothing would not pass as
    // either.
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(object->get_IsOK(&ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  std::u16string unused() {
    Bstr u;
    EXPECT_EQ(object->get_Unused(u.put()), S_OK);
    return std::u16string(u.view());
  }
  ComPtr<IArithmetic> object;
};

using V = std::variant<double, std::u16string>;
// This text goes between a message and the marked equation. » and « surround the character where
// compiling stopped.
const std::u16string kAt = u"\rAt or before \u00BB\u00AB in ";

}  // namespace

TEST_F(ArithmeticTest, NewObject) {
  // The first read reports the compile failure's own message. Later reads give only the general
  // AR023.
  EXPECT_EQ(value(), V(u"[AR007] Nothing to do."));
  EXPECT_EQ(value(), V(u"[AR023] Error compiling expression."));
  EXPECT_FALSE(isOk());
  auto locale = object.as<ILocale>();
  ASSERT_TRUE(locale);
  int32_t lcid = 0, data = 5;
  EXPECT_EQ(locale->get_LCID(&lcid), S_OK);
  EXPECT_EQ(lcid, -1);
  EXPECT_EQ(object->get_CallBackData(&data), S_OK);
  EXPECT_EQ(data, 0);
  // A non-null sentinel shows that get_CallBack really writes the null.
  IUnknown* cb = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(object->get_CallBack(&cb), S_OK);
  EXPECT_EQ(cb, nullptr);
}

// Reading IsOK first takes up the specific compile message, so Value then reports only AR023.
TEST_F(ArithmeticTest, IsOkFirstHidesTheCompileError) {
  auto fresh = test::create<IArithmetic>(CLSID_Arithmetic);
  VARIANT_BOOL ok = VARIANT_TRUE;
  fresh->get_IsOK(&ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  double v;
  EXPECT_EQ(fresh->get_Value(&v), E_UNEXPECTED);
  EXPECT_EQ(test::takeErrorRecord().description, u"[AR023] Error compiling expression.");
}

TEST_F(ArithmeticTest, CompileStates) {
  setEquation(u"2+2");
  EXPECT_TRUE(isOk());
  EXPECT_EQ(value(), V(4.0));
  EXPECT_EQ(unused(), u"");

  // "2+" stops at its end, so the mark falls after the text.
  setEquation(u"2+");
  EXPECT_EQ(value(), V(u"[AR004] Unrecognised expression/term." + kAt + u"2+\u00BB"))
      << "the error record's text ends where the marked character (the end of the text) is NUL";
  EXPECT_EQ(value(), V(u"[AR023] Error compiling expression."));
  EXPECT_FALSE(isOk());
  EXPECT_EQ(unused(), u"") << "unused from the error position, without error";

  // Setting the same failing text recompiles it, and isOk again hides the specific message.
  setEquation(u"2+");
  EXPECT_FALSE(isOk());
  EXPECT_EQ(value(), V(u"[AR023] Error compiling expression."));

  // Divide by zero is a run-time failure: compiling succeeds, and each read reports it again with
  // the stack depth.
  setEquation(u"1/0");
  EXPECT_TRUE(isOk());
  EXPECT_EQ(value(), V(u"[AR000] Divide by zero.\rStack: 1"));
  EXPECT_EQ(value(), V(u"[AR000] Divide by zero.\rStack: 1")) << "the object stays usable";

  // "apples" is left unused after the last term, while the value of 2+3 is still given.
  setEquation(u"2+3 apples");
  EXPECT_EQ(unused(), u"apples");
  EXPECT_EQ(value(), V(5.0));
  Bstr eq;
  object->get_Equation(eq.put());
  EXPECT_EQ(eq.view(), u"2+3 apples");
}

TEST_F(ArithmeticTest, ValueCallbackHost) {
  Host host(Offer::Value);
  ASSERT_EQ(object->put_CallBack(static_cast<IArithmeticValueCallBack*>(&host)), S_OK);
  // The callback data 42 reaches Check and Value as their data argument.
  ASSERT_EQ(object->put_CallBackData(42), S_OK);
  setEquation(u"2 * radius");
  EXPECT_EQ(value(), V(3.0));
  EXPECT_EQ(value(), V(3.0));
  // Traced: Check answers 11 for radius, and each Value call records "42/11" and gives 1.5, so 2 *
  // 1.5 = 3.
  EXPECT_EQ(host.checks, std::vector<std::string>{"radius/0/42"}) << "checked once, at compile time";
  EXPECT_EQ(host.values, (std::vector<std::string>{"42/11", "42/11"})) << "valued on every read";

  ComPtr<IUnknown> got;
  ASSERT_EQ(object->get_CallBack(got.put()), S_OK);
  EXPECT_EQ(got.get(), static_cast<IUnknown*>(static_cast<IArithmeticValueCallBack*>(&host)));
  got.reset();

  setEquation(u"f(1)");
  // Check accepts f, but a value host takes no arguments, so the failure comes at run time with a
  // stack.
  EXPECT_EQ(value(), V(u"[AR024] No user functions available.\rStack: 1"));
  setEquation(u"nope");
  // Check accepted "nope" with 33, and Value refuses it, giving AR024 without a stack.
  EXPECT_EQ(value(), V(u"[AR024] No user functions available.")) << "a callback answering false";
  setEquation(u"unknown + 1");
  // Check refuses "unknown", so compiling fails, marked at the + after the name.
  EXPECT_EQ(value(), V(u"[AR004] Unrecognised expression/term." + kAt + u"unknown \u00BB+\u00AB 1"));

  host.checks.clear();
  setEquation(u"radius");
  EXPECT_TRUE(isOk());
  setEquation(u"radius");  // the same text again still recompiles
  EXPECT_TRUE(isOk());
  EXPECT_EQ(host.checks.size(), 2u);
  ASSERT_EQ(object->put_CallBack(nullptr), S_OK);
  // Back at 1: every reference the object took was released when the callback was cleared.
  EXPECT_EQ(host.refs, 1u) << "the object released the host";
}

TEST_F(ArithmeticTest, ArrayAndVariantCallbackHosts) {
  Host array(Offer::Array);
  ASSERT_EQ(object->put_CallBack(static_cast<IArithmeticArrayCallback*>(&array)), S_OK);
  setEquation(u"f(1,2,3)");
  EXPECT_EQ(value(), V(6.0));
  EXPECT_EQ(array.counts, std::vector<int32_t>{3});
  // The array host sees a count of 3, and f's checkData 22 sums 1+2+3 = 6. The copied slots show
  // the zeros after the arguments.
  EXPECT_EQ(array.arrays, (std::vector<double>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}));

  Host variant(Offer::Variant);
  ASSERT_EQ(object->put_CallBack(static_cast<IArithmeticVariantCallBack*>(&variant)), S_OK);
  // Setting a new callback released the previous host.
  EXPECT_EQ(array.refs, 1u);
  setEquation(u"f(1,2,3) + radius");
  // f gives 6, and radius, with no arguments, sums an empty array to 0. The total is therefore 6,
  // and only f's values reach arrays.
  EXPECT_EQ(value(), V(6.0));
  EXPECT_EQ(variant.arrays, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(variant.bounds, (std::pair<LONG, LONG>{0, -1})) << "the last call was radius, with no arguments";
  ASSERT_EQ(object->put_CallBack(nullptr), S_OK);
}

TEST_F(ArithmeticTest, AHostWithOnlyTheCheckInterfaceIsNotTaken) {
  Host checkOnly(Offer::CheckOnly);
  // The object finds no value interface on this host, so it does not keep it. get_CallBack gives
  // null, and refs stays at 1.
  ASSERT_EQ(object->put_CallBack(static_cast<IArithmeticValueCallBack*>(&checkOnly)), S_OK);
  IUnknown* cb = reinterpret_cast<IUnknown*>(0x1);
  object->get_CallBack(&cb);
  EXPECT_EQ(cb, nullptr);
  setEquation(u"radius");
  // With no usable host, radius is unknown at compile time, marked after its end.
  EXPECT_EQ(value(), V(u"[AR004] Unrecognised expression/term." + kAt + u"radius\u00BB"));
  EXPECT_EQ(checkOnly.refs, 1u);
}

TEST_F(ArithmeticTest, LocaleChangesTheSeparators) {
  auto locale = object.as<ILocale>();
  setEquation(u"1,5*2");
  EXPECT_EQ(value(), V(1.0)) << "\",5*2\" is unused with the default list separator";
  ASSERT_EQ(locale->put_LCID(0x407), S_OK);  // German (Germany)
  // With locale 0x407, the comma is the decimal mark, so "1,5*2" reads as 1.5 * 2 = 3. Reading
  // Value after put_LCID uses the new separators.
  EXPECT_EQ(value(), V(3.0));
  // The semicolon is the list separator here: atan2(1;0) is half of pi, and doubling it gives pi.
  setEquation(u"atan2(1;0)*2");
  EXPECT_DOUBLE_EQ(std::get<double>(value()), 3.141592653589793);
  ASSERT_EQ(locale->put_LCID(-1), S_OK);
  setEquation(u"1,5*2");
  EXPECT_EQ(value(), V(1.0));
  // An unknown locale is kept as given, but it parses like the default one, so "1,5*2" again gives
  // 1.
  ASSERT_EQ(locale->put_LCID(0x7FFF0001), S_OK);  // no such locale
  int32_t lcid = 0;
  locale->get_LCID(&lcid);
  EXPECT_EQ(lcid, 0x7FFF0001);
  EXPECT_EQ(value(), V(1.0));

  // The same value again does not recompile: the host is not asked again.
  Host host(Offer::Value);
  object->put_CallBack(static_cast<IArithmeticValueCallBack*>(&host));
  setEquation(u"radius");
  EXPECT_TRUE(isOk());
  // Setting the same LCID again does not recompile, so checks stays at 1. The different LCID below
  // does recompile, which makes 2.
  locale->put_LCID(0x7FFF0001);
  EXPECT_TRUE(isOk());
  EXPECT_EQ(host.checks.size(), 1u);
  locale->put_LCID(0x409);
  EXPECT_TRUE(isOk());
  EXPECT_EQ(host.checks.size(), 2u);
  object->put_CallBack(nullptr);
}

TEST_F(ArithmeticTest, TheLocaleIsReachedOnlyThroughItsSlots) {
  ComPtr<IDispatch> dispatch = object.as<IDispatch>();
  std::u16string name = u"LCID";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  // LCID is not a dispatch name on the default IDispatch or on ILocale's, and dispid 201 is not
  // found either.
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  auto locale = object.as<ILocale>();
  EXPECT_EQ(locale->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  Variant result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(201, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // A failing member of ILocale reports the default interface in its error record.
  EXPECT_EQ(locale->get_LCID(nullptr), E_POINTER);
  auto record = test::takeErrorRecord();
  EXPECT_EQ(record.iid, IID_IArithmetic);
  EXPECT_EQ(record.source, u"OruPendrel.Arithmetic");
}

TEST_F(ArithmeticTest, LateBoundRoundTrip) {
  auto dispatch = object.as<IDispatch>();
  auto idOf = [&](std::u16string n) {
    LPOLESTR names[] = {n.data()};
    DISPID id = 0;
    // The names are looked up as "equation" and "Equation" alike, so the lookup ignores case.
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    return id;
  };
  Variant text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"2+3 apples");
  DISPID putId = DISPID_PROPERTYPUT;
  // A property put needs its one argument named as DISPID_PROPERTYPUT.
  DISPPARAMS put{&text, &putId, 1, 1};
  ASSERT_EQ(dispatch->Invoke(idOf(u"equation"), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant v, u;
  ASSERT_EQ(dispatch->Invoke(idOf(u"Value"), GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 5);
  ASSERT_EQ(dispatch->Invoke(idOf(u"Unused"), GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &u, nullptr, nullptr), S_OK);
  EXPECT_EQ(text::view(u.bstrVal), u"apples");

  // The first string is freed before text is reused. put still points at text, so the next Invoke
  // sends "1/0".
  VariantClear(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"1/0");
  dispatch->Invoke(idOf(u"Equation"), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
  EXCEPINFO excep{};
  Variant failed;
  // Given an EXCEPINFO, the failure comes back as DISP_E_EXCEPTION with the description and source
  // filled in. The test frees its three strings.
  EXPECT_EQ(dispatch->Invoke(idOf(u"Value"), GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &failed, &excep, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(text::view(excep.bstrDescription), u"[AR000] Divide by zero.\rStack: 1");
  EXPECT_EQ(text::view(excep.bstrSource), u"OruPendrel.Arithmetic");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  // This clears the error record the failed Invoke left behind.
  test::takeErrorRecord();
}

TEST_F(ArithmeticTest, FirstRandomDrawOfAFreshModule) {
  // Each test runs in a process of its own, so this is the module's first draw.
  setEquation(u"#6");
  // The exact value depends on this being the module's first draw, so running the test in a shared
  // process would change it.
  EXPECT_EQ(value(), V(1.0));
  EXPECT_EQ(value(), V(1.0)) << "two draws, which happen to give the same value";
}
