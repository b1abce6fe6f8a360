// Hosts whose callbacks change the very object that is calling them: replacing CallBack,
// clearing it, setting Equation or CallBackData and reading Value again. An evaluation (and a
// compilation) keeps the code, the callback and its data it started with until it ends; the
// changes take effect from the next read.
#include <gtest/gtest.h>

#include <functional>

#include "arith/engine.h"
#include "pendrel/text.h"
#include "pendrel/variant_math.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// An Arithmetic value callback whose answers and side effects the test chooses. It holds no
// reference to the object, so the object's reference may be the only one that keeps it alive.
class ValueHost final : public Implements<ValueHost, IArithmeticValueCallBack> {
 public:
  explicit ValueHost(double answer) : answer_(answer) {}
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT count, int32_t* checkData) override {
    if (onCheck) onCheck();
    *checkData = 0;
    return count == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t data, int32_t, double* result) override {
    ++calls;
    seenData.push_back(data);
    if (onValue) onValue(calls);
    *result = answer_;  // touches this object after the hook ran
    return calls == refuseAt ? VARIANT_FALSE : VARIANT_TRUE;
  }
  std::function<void(int call)> onValue;
  std::function<void()> onCheck;
  int calls = 0;
  int refuseAt = 0;  // the call that answers false
  std::vector<int32_t> seenData;

 private:
  double answer_;
};

class ExHost final : public Implements<ExHost, IArithmeticExCallback> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Check(VARIANT, BSTR, SHORT, VARIANT* checkData, VARIANT_BOOL* ok) override {
    checkData->vt = VT_I4;
    checkData->lVal = 5;
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Value(VARIANT data, VARIANT, VARIANT, VARIANT* result, VARIANT_BOOL* ok) override {
    ++calls;
    if (onValue) onValue(calls);
    seenData.push_back(variants::toText(data));  // the data must still be alive after the hook
    result->vt = VT_R8;
    result->dblVal = 2;
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  std::function<void(int call)> onValue;
  int calls = 0;
  std::vector<std::string> seenData;
};

std::variant<double, std::u16string> valueOf(IArithmetic* a) {
  double v = 0;
  if (SUCCEEDED(a->get_Value(&v))) return v;
  return test::takeErrorRecord().description;
}

std::variant<std::string, std::u16string> valueOf(IArithmeticEx* a) {
  Variant v;
  if (SUCCEEDED(a->get_Value(&v))) return variants::toText(v);
  return test::takeErrorRecord().description;
}

using Num = std::variant<double, std::u16string>;
using Ex = std::variant<std::string, std::u16string>;

// The host, long callback data and "x + x + 1 + 2 + 3 + 4 + 5" (19 with the host's 2).
void setUpWithLongData(IArithmeticEx* extended, ExHost* host) {
  ASSERT_EQ(extended->put_CallBack(host), S_OK);
  Variant data;
  data.vt = VT_BSTR;
  data.bstrVal = text::bstrFromUtf8("outer data, long enough to live on the heap");
  ASSERT_EQ(extended->put_CallBackData(data), S_OK);
  ASSERT_EQ(extended->put_Equation(Bstr(u"x + x + 1 + 2 + 3 + 4 + 5").get()), S_OK);
}
// From inside a callback: other data, the equation "x * 100", and a read of Value.
Ex setInnerDataAndEquationAndRead(IArithmeticEx* extended) {
  Variant other;
  other.vt = VT_BSTR;
  other.bstrVal = text::bstrFromUtf8("inner");
  extended->put_CallBackData(other);
  extended->put_Equation(Bstr(u"x * 100").get());
  return valueOf(extended);
}

// Long enough that the code lives on the heap, so a freed copy would be noticed.
constexpr const char16_t* kLongEquation = u"a + a + 1.5 + 2.5 + 3.5 + 4.5 - 12";

}  // namespace

TEST(HostReentry, ArithmeticCallbackReplacesCallBack) {
  auto arithmetic = test::create<IArithmetic>(CLSID_Arithmetic);
  ASSERT_TRUE(arithmetic);
  ASSERT_EQ(arithmetic->put_Equation(Bstr(kLongEquation).get()), S_OK);
  auto second = makeObject<ValueHost>(10);
  {
    auto first = makeObject<ValueHost>(1);
    first->onValue = [&](int call) {
      if (call == 1) arithmetic->put_CallBack(static_cast<IArithmeticValueCallBack*>(second.get()));
    };
    ASSERT_EQ(arithmetic->put_CallBack(static_cast<IArithmeticValueCallBack*>(first.get())), S_OK);
  }  // the object holds the only reference to the first host now
  EXPECT_EQ(valueOf(arithmetic.get()), Num(2.0)) << "both calls went to the host the evaluation started with";
  EXPECT_EQ(second->calls, 0);
  EXPECT_EQ(valueOf(arithmetic.get()), Num(20.0)) << "the next read uses the new host";
  EXPECT_EQ(second->calls, 2);
}

TEST(HostReentry, ArithmeticCallbackSetsEquationAndReadsValue) {
  auto arithmetic = test::create<IArithmetic>(CLSID_Arithmetic);
  ASSERT_TRUE(arithmetic);
  auto host = makeObject<ValueHost>(3);
  ASSERT_EQ(arithmetic->put_CallBack(static_cast<IArithmeticValueCallBack*>(host.get())), S_OK);
  ASSERT_EQ(arithmetic->put_Equation(Bstr(kLongEquation).get()), S_OK);
  Num inner;
  host->onValue = [&](int call) {
    if (call != 1) return;
    arithmetic->put_CallBackData(42);
    arithmetic->put_Equation(Bstr(u"100 * 7 + 0.25 * 4 + a").get());
    inner = valueOf(arithmetic.get());
  };
  EXPECT_EQ(valueOf(arithmetic.get()), Num(6.0)) << "the outer read finished its own equation";
  EXPECT_EQ(inner, Num(704.0));
  EXPECT_EQ(host->seenData, (std::vector<int32_t>{0, 42, 0})) << "the outer evaluation kept its callback data";
  host->onValue = nullptr;
  EXPECT_EQ(valueOf(arithmetic.get()), Num(704.0)) << "the object keeps the equation the host set";
}

TEST(HostReentry, ArithmeticCheckSetsEquation) {
  auto arithmetic = test::create<IArithmetic>(CLSID_Arithmetic);
  ASSERT_TRUE(arithmetic);
  auto host = makeObject<ValueHost>(3);
  ASSERT_EQ(arithmetic->put_CallBack(static_cast<IArithmeticValueCallBack*>(host.get())), S_OK);
  ASSERT_EQ(arithmetic->put_Equation(Bstr(kLongEquation).get()), S_OK);
  host->onCheck = [&] {
    host->onCheck = nullptr;
    arithmetic->put_Equation(Bstr(u"1 + 2 + 3 + 4 + 5 + 6 + 7 + 8").get());
  };
  EXPECT_EQ(valueOf(arithmetic.get()), Num(6.0)) << "the read compiled and ran the equation it started with";
  EXPECT_EQ(valueOf(arithmetic.get()), Num(36.0)) << "the equation set from Check is compiled on the next read";
}

TEST(HostReentry, ExtendedCallbackClearsCallBack) {
  auto extended = test::create<IArithmeticEx>(CLSID_ArithmeticEx);
  ASSERT_TRUE(extended);
  ASSERT_EQ(extended->put_Equation(Bstr(u"x + x").get()), S_OK);
  {
    auto host = makeObject<ExHost>();
    host->onValue = [&](int) { extended->put_CallBack(nullptr); };
    ASSERT_EQ(extended->put_CallBack(host.get()), S_OK);
  }  // only the object holds the host
  EXPECT_EQ(valueOf(extended.get()), Ex(std::string("4")));
  EXPECT_EQ(valueOf(extended.get()), Ex(std::u16string(u"[AR124] No user functions available.")));
}

TEST(HostReentry, ExtendedCallbackSetsDataAndEquationAndReadsValue) {
  auto extended = test::create<IArithmeticEx>(CLSID_ArithmeticEx);
  ASSERT_TRUE(extended);
  auto host = makeObject<ExHost>();
  ASSERT_NO_FATAL_FAILURE(setUpWithLongData(extended.get(), host.get()));
  Ex inner;
  host->onValue = [&](int call) {
    if (call != 1) return;
    inner = setInnerDataAndEquationAndRead(extended.get());
  };
  EXPECT_EQ(valueOf(extended.get()), Ex(std::string("19")));
  EXPECT_EQ(inner, Ex(std::string("200")));
  EXPECT_EQ(host->seenData,
            (std::vector<std::string>{"inner", "outer data, long enough to live on the heap",
                                      "outer data, long enough to live on the heap"}));
}

// A code's later reads run its native form: the same changes from inside such a read apply from
// the next read, and a host that stops answering gets the reference's message.
TEST(HostReentry, ArithmeticNativeReadKeepsWhatItStartedWith) {
  auto arithmetic = test::create<IArithmetic>(CLSID_Arithmetic);
  ASSERT_TRUE(arithmetic);
  auto host = makeObject<ValueHost>(3);
  ASSERT_EQ(arithmetic->put_CallBack(static_cast<IArithmeticValueCallBack*>(host.get())), S_OK);
  ASSERT_EQ(arithmetic->put_Equation(Bstr(kLongEquation).get()), S_OK);
  constexpr int kReads = arith::kRunsBeforeNative + 1;  // the last ones run the native form
  for (int read = 0; read < kReads; ++read) EXPECT_EQ(valueOf(arithmetic.get()), Num(6.0));
  host->refuseAt = 2 * kReads + 2;  // the second call of the next read
  EXPECT_EQ(valueOf(arithmetic.get()), Num(std::u16string(u"[AR024] No user functions available.\rStack: 3")));
  auto second = makeObject<ValueHost>(10);
  Num inner;
  host->onValue = [&](int call) {
    if (call != 2 * kReads + 3) return;  // the first call of the read after that
    arithmetic->put_CallBack(static_cast<IArithmeticValueCallBack*>(second.get()));
    arithmetic->put_CallBackData(42);
    arithmetic->put_Equation(Bstr(u"100 * 7 + 0.25 * 4 + a").get());
    inner = valueOf(arithmetic.get());
  };
  EXPECT_EQ(valueOf(arithmetic.get()), Num(6.0)) << "the outer read finished its own code with its own host";
  EXPECT_EQ(inner, Num(711.0));
  EXPECT_EQ(second->seenData, (std::vector<int32_t>{42}));
  EXPECT_EQ(host->calls, 2 * kReads + 4);
  for (int read = 0; read < 3; ++read) EXPECT_EQ(valueOf(arithmetic.get()), Num(711.0));
  EXPECT_EQ(second->calls, 4);
}

TEST(HostReentry, ExtendedNativeReadKeepsWhatItStartedWith) {
  auto extended = test::create<IArithmeticEx>(CLSID_ArithmeticEx);
  ASSERT_TRUE(extended);
  auto host = makeObject<ExHost>();
  ASSERT_NO_FATAL_FAILURE(setUpWithLongData(extended.get(), host.get()));
  constexpr int kReads = arith::kRunsBeforeNative + 1;  // the last ones run the native form
  for (int read = 0; read < kReads; ++read) EXPECT_EQ(valueOf(extended.get()), Ex(std::string("19")));
  Ex inner;
  host->onValue = [&](int call) {
    if (call != 2 * kReads + 1) return;  // the first call of the next read
    inner = setInnerDataAndEquationAndRead(extended.get());
    extended->put_CallBack(nullptr);
  };
  EXPECT_EQ(valueOf(extended.get()), Ex(std::string("19"))) << "the outer read finished with its own code and host";
  EXPECT_EQ(inner, Ex(std::string("200")));
  EXPECT_EQ(host->seenData.back(), "outer data, long enough to live on the heap");
  EXPECT_EQ(valueOf(extended.get()), Ex(std::u16string(u"[AR124] No user functions available."))) << "no host now";
}
