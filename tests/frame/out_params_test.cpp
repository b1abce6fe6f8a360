// Out parameters as hosts see them through the slots: cleared before a method's body runs, so a
// failing call never leaves the caller's uninitialised memory (or a half-made result) behind.
#include <gtest/gtest.h>

#include "pendrel/fault_injection.h"
#include "harness/module_environment.h"

using namespace pendrel;
using test::create;

namespace {

// What a host's uninitialised stack slot may hold.
BSTR garbageText() { return reinterpret_cast<BSTR>(static_cast<uintptr_t>(0xDEADBEE0)); }

}  // namespace

TEST(OutParameters, AFailureLeavesEveryOutParameterEmpty) {
  {  // Hash: its result allocation fails
    auto hash = create<IHash>(CLSID_Hash);
    ASSERT_TRUE(hash);
    BSTR value = garbageText();
    faults::failNthAllocation(1);
    EXPECT_EQ(hash->Hash(nullptr, &value), E_OUTOFMEMORY);
    faults::failNthAllocation(0);
    EXPECT_EQ(value, nullptr);
  }
  {  // StringFunctions: the last of three outs is null; the two before it were written, then undone
    auto functions = create<IStringFunctions>(CLSID_StringFunctions);
    ASSERT_TRUE(functions);
    int32_t hits = -7, misses = -7;
    BSTR a = SysAllocString(u"abc");
    EXPECT_EQ(functions->Match(a, a, &hits, &misses, nullptr), E_POINTER);
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(misses, 0);
    BSTR digits = SysAllocString(u"12345678");
    BSTR text = garbageText();
    faults::failNthAllocation(1);
    EXPECT_EQ(functions->SpreadNumbersOut(digits, &text), E_OUTOFMEMORY);
    faults::failNthAllocation(0);
    EXPECT_EQ(text, nullptr);
    SysFreeString(digits);
    SysFreeString(a);
  }
  {  // MolecularWeight: a text out written before the failure is freed (LeakSanitizer would say)
    auto weight = create<IMolecularWeight>(CLSID_MolecularWeight);
    ASSERT_TRUE(weight);
    BSTR formula = SysAllocString(u"NaCl xyz");
    BSTR unused = garbageText();
    EXPECT_EQ(weight->FormulaToMolecularWeight(formula, &unused, nullptr), E_POINTER);
    EXPECT_EQ(unused, nullptr);
    SysFreeString(formula);
  }
  {  // Arithmetic: an evaluation error, on both of its interfaces' outs
    auto calc = create<IArithmetic>(CLSID_Arithmetic);
    ASSERT_TRUE(calc);
    BSTR equation = SysAllocString(u"1/0");
    ASSERT_EQ(calc->put_Equation(equation), S_OK);
    SysFreeString(equation);
    double value = 42;
    EXPECT_EQ(calc->get_Value(&value), E_UNEXPECTED);
    EXPECT_EQ(value, 0.0);
  }
  {  // ArithmeticEx: a compile error; the variant out is left empty, not as the caller gave it
    auto calc = create<IArithmeticEx>(CLSID_ArithmeticEx);
    ASSERT_TRUE(calc);
    BSTR equation = SysAllocString(u"1+");
    ASSERT_EQ(calc->put_Equation(equation), S_OK);
    SysFreeString(equation);
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = garbageText();
    EXPECT_TRUE(FAILED(calc->get_Value(&value)));
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  test::takeErrorRecord();
}

TEST(OutParameters, UninitialisedOutMemoryIsNeverRead) {
  // A copy into an out VARIANT clears its target first: the frame must hand it an empty one,
  // not the garbage the caller's slot held.
  auto calc = create<IArithmeticEx>(CLSID_ArithmeticEx);
  ASSERT_TRUE(calc);
  VARIANT data;
  data.vt = VT_BSTR;
  data.bstrVal = garbageText();
  ASSERT_EQ(calc->get_CallBackData(&data), S_OK) << "(a crash here: the garbage was freed)";
  EXPECT_NE(data.vt, VT_BSTR);
  VariantClear(&data);

  auto arith = create<IArithmetic>(CLSID_Arithmetic);
  ASSERT_TRUE(arith);
  IUnknown* callback = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(0xDEADBEE0));
  ASSERT_EQ(arith->get_CallBack(&callback), S_OK);
  EXPECT_EQ(callback, nullptr);
}

TEST(OutParameters, HostsGetOneIdentityWhicheverInterfaceTheyHold) {
  auto calc = create<IArithmetic>(CLSID_Arithmetic);
  ASSERT_TRUE(calc);
  ComPtr<ILocale> locale;
  ASSERT_EQ(calc->QueryInterface(IID_ILocale, locale.putVoid()), S_OK);
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(calc->QueryInterface(IID_IUnknown, a.putVoid()), S_OK);
  ASSERT_EQ(locale->QueryInterface(IID_IUnknown, b.putVoid()), S_OK);
  EXPECT_EQ(a.get(), b.get());
  ComPtr<IArithmetic> back;
  ASSERT_EQ(locale->QueryInterface(IID_IArithmetic, back.putVoid()), S_OK);
  EXPECT_EQ(back.get(), calc.get());
  ASSERT_EQ(locale->put_LCID(0x409), S_OK);
  int32_t lcid = 99;
  ASSERT_EQ(locale->get_LCID(&lcid), S_OK);
  EXPECT_EQ(lcid, 0x409) << "ILocale's slots reach the object";
}
