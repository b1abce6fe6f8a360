// Late binding: names to identifiers, Invoke's argument handling, and failures as exception
// records.
#include <gtest/gtest.h>

#include <deque>

#include "pendrel/fault_injection.h"
#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// Each test talks to a fresh StringFunctions object through IDispatch only.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    object = test::create<IDispatch>(CLSID_StringFunctions);
    ASSERT_TRUE(object);
  }

  // 12345 is preset as a value no lookup here should yield, so a lookup that writes nothing is
  // caught by the checks that use the result.
  DISPID idOf(std::u16string name) {
    LPOLESTR names[] = {name.data()};
    DISPID id = 12345;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }

  static Variant text(std::u16string_view s) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = text::allocBstr(s);
    return v;
  }

  // Calls with arguments given left to right.
  HRESULT call(DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr, EXCEPINFO* excep = nullptr,
               UINT* argErr = nullptr, WORD flags = DISPATCH_METHOD) {
    if (result) VariantClear(result);  // a host empties its result before reusing it
    // Invoke expects rgvarg right to left, so the left-to-right list is reversed; no named
    // arguments are passed.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS dp{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return object->Invoke(id, GUID_NULL, 0, flags, &dp, result, excep, argErr);
  }

  ComPtr<IDispatch> object;
};

}  // namespace

// Names are matched without regard to case. In a multi-name lookup the first name maps to the
// member and the rest to its parameters. If any name is unknown, the whole lookup fails with
// DISP_E_UNKNOWNNAME, but the names it knows are still filled in. Any riid other than GUID_NULL is
// refused.
TEST_F(Dispatch, NamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(idOf(u"CheckNumberDigit"), 2);
  EXPECT_EQ(idOf(u"checknumberdigit"), 2);
  EXPECT_EQ(idOf(u"MATCHCALC"), 7);
  std::u16string member = u"Match", p1 = u"misses", p2 = u"nothing";
  LPOLESTR names[] = {member.data(), p1.data(), p2.data()};
  DISPID ids[3];
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 5);
  EXPECT_EQ(ids[1], 3) << "parameter names map to their positions";
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  std::u16string unknown = u"NoSuchMember";
  LPOLESTR bad[] = {unknown.data()};
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, bad, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(object->GetIDsOfNames(IID_IDispatch, bad, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

// The object has exactly one type description. Index 1 is out of range and must null the out
// pointer, which is preset to a non-null sentinel to prove it.
TEST_F(Dispatch, TypeInformation) {
  UINT count = 0;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
  EXPECT_EQ(object->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
  ASSERT_EQ(object->GetTypeInfo(0, 0, &info), S_OK);
  Bstr name;
  // DISPID_UNKNOWN as the member id asks for the documentation of the type itself, so the name
  // returned is the interface's.
  info->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(name.view(), u"IStringFunctions");
  info->Release();
}

// Covers a returned value and out parameters passed as VT_BYREF | VT_VARIANT references. Invoke
// writes through each pvarVal into the three local Variants.
TEST_F(Dispatch, CallsWithRetvalAndOutParameters) {
  Variant result;
  ASSERT_EQ(call(idOf(u"CheckNumberDigit"), {text(u"236")}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(text::view(result.bstrVal), u"6");

  Variant hits, misses, match;
  std::deque<Variant> refs(3);
  Variant* targets[] = {&hits, &misses, &match};
  for (int i = 0; i < 3; ++i) {
    refs[i].vt = VT_BYREF | VT_VARIANT;
    refs[i].pvarVal = targets[i];
  }
  ASSERT_EQ(call(idOf(u"Match"), {text(u"Pennsylvania"), text(u"Pencilvaneya"), refs[0], refs[1], refs[2]}), S_OK);
  EXPECT_EQ(hits.vt, VT_I4);
  EXPECT_EQ(hits.lVal, 16);
  EXPECT_EQ(misses.lVal, 8);
  EXPECT_EQ(match.lVal, 67);

  // A typed reference works for an out parameter too.
  LONG typedHits = -1;
  Variant typed;
  typed.vt = VT_BYREF | VT_I4;
  typed.plVal = &typedHits;
  // Only the first out parameter is typed here: with VT_BYREF | VT_I4 the count is written
  // straight into the LONG.
  ASSERT_EQ(call(idOf(u"Match"), {text(u"ab"), text(u"ba"), typed, refs[1], refs[2]}), S_OK);
  EXPECT_EQ(typedHits, 2);
  typed.vt = VT_EMPTY;  // not ours to clear
}

// Invoke converts each argument to its declared parameter type. The VT_I4 236 reaches
// CheckNumberDigit as the text "236" and so gives the same "6" as the text call. The text "1" and
// the VT_I2 zeros reach MatchCalc as numbers.
TEST_F(Dispatch, ArgumentsAreConvertedToParameterTypes) {
  Variant number, result;
  number.vt = VT_I4;
  number.lVal = 236;
  ASSERT_EQ(call(idOf(u"CheckNumberDigit"), {number}, &result), S_OK);
  EXPECT_EQ(text::view(result.bstrVal), u"6");

  Variant factorText = text(u"1"), zero;
  zero.vt = VT_I2;
  zero.iVal = 0;
  ASSERT_EQ(call(idOf(u"MatchCalc"), {text(u"abc"), text(u"ABC"), factorText, zero, zero}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 6);

  Variant nullText;  // a null BSTR is the empty text
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  ASSERT_EQ(call(idOf(u"CheckNumberDigit"), {nullText}, &result), S_OK);
  EXPECT_EQ(text::view(result.bstrVal), u"0");

  // A reference to a variant is followed to the text it holds, here "12345".
  Variant inner = text(u"12345"), byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &inner;
  ASSERT_EQ(call(idOf(u"CheckNumberDigit"), {byRef}, &result), S_OK);
  EXPECT_EQ(text::view(result.bstrVal), u"2");
  byRef.vt = VT_EMPTY;
}

// Wrong counts, unconvertible values, unknown members, the wrong call kind, a by-value out
// parameter and malformed DISPPARAMS each get their own status.
TEST_F(Dispatch, BadCallsGetTheirStatus) {
  const DISPID calc = idOf(u"MatchCalc");
  Variant a = text(u"a"), one, object, notNumber = text(u"seven");
  one.vt = VT_I4;
  one.lVal = 1;
  object.vt = VT_UNKNOWN;
  object.punkVal = this->object.get();
  // Gives the VT_UNKNOWN argument a reference of its own on the fixture's object.
  this->object->AddRef();
  Variant result;
  UINT argErr = 99;

  // MatchCalc takes exactly five arguments; four and six are both refused.
  EXPECT_EQ(call(calc, {a, a, one, one}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(call(calc, {a, a, one, one, one, one}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(call(calc, {a, a, notNumber, one, one}, &result, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 2u) << "the fault is the third argument from the right";
  // The object sits in the leftmost place, which becomes rgvarg[4] after reversal, so argErr is 4.
  EXPECT_EQ(call(calc, {object, a, one, one, one}, &result, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 4u);
  EXPECT_EQ(call(999, {}, &result), DISP_E_MEMBERNOTFOUND);
  // MatchCalc is a method, so calling it as a property put finds no such member.
  EXPECT_EQ(call(calc, {a, a, one, one, one}, &result, nullptr, nullptr, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND);
  // An out parameter given by value cannot receive anything.
  EXPECT_EQ(call(idOf(u"Match"), {a, a, one, one, one}, &result, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  // Two arguments are announced but rgvarg is null.
  DISPPARAMS broken{nullptr, nullptr, 2, 0};
  EXPECT_EQ(this->object->Invoke(calc, GUID_NULL, 0, DISPATCH_METHOD, &broken, &result, nullptr, nullptr), E_INVALIDARG);
  // A non-null riid is reported as DISP_E_UNKNOWNINTERFACE even though pDispParams is null.
  EXPECT_EQ(this->object->Invoke(calc, IID_IUnknown, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

// Named arguments come first in rgvarg, in the same order as rgdispidNamedArgs, followed by the
// positional ones right to left. Here args[0] = one pairs with named[0] = 4 (MatchFactor) and the
// two zeros with 3 and 2. t2 and t1 are Text2 and Text1.
TEST_F(Dispatch, NamedArguments) {
  const DISPID calc = idOf(u"MatchCalc");
  Variant t1 = text(u"abc"), t2 = text(u"abd"), zero, one;
  zero.vt = one.vt = VT_I4;
  zero.lVal = 0;
  one.lVal = 1;
  // MatchCalc(Text1, Text2, HitFactor, MissFactor, MatchFactor) with the factors named.
  VARIANT args[] = {one, zero, zero, t2, t1};  // named first, then positional right to left
  DISPID named[] = {4, 3, 2};                   // MatchFactor, MissFactor, HitFactor
  DISPPARAMS dp{args, named, 5, 3};
  Variant result;
  ASSERT_EQ(object->Invoke(calc, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 67) << "MatchFactor alone was 1";

  // Naming the same parameter twice is refused.
  DISPID twice[] = {4, 4, 2};
  dp.rgdispidNamedArgs = twice;
  EXPECT_EQ(object->Invoke(calc, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), DISP_E_PARAMNOTFOUND);
  // 9 names no parameter. argErr is 1, the index of the bad entry in rgdispidNamedArgs and of its
  // value in rgvarg.
  DISPID unknown[] = {4, 9, 2};
  dp.rgdispidNamedArgs = unknown;
  UINT argErr = 0;
  EXPECT_EQ(object->Invoke(calc, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, &argErr), DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(argErr, 1u);
}

// When the member itself fails after its arguments were accepted, Invoke returns DISP_E_EXCEPTION
// and puts the real status in the record's scode.
TEST_F(Dispatch, AFailingMemberFillsTheExceptionRecord) {
  const DISPID id = idOf(u"CheckNumberDigit");
  Variant arg = text(u"236"), result;
  EXCEPINFO excep{};
  // The argument's conversion is allocation 1; the method's result text is allocation 2.
  faults::failNthAllocation(2);
  HRESULT hr = call(id, {arg}, &result, &excep);
  faults::failNthAllocation(0);
  ASSERT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_OUTOFMEMORY);
  EXPECT_EQ(text::view(excep.bstrDescription), u"Out of memory");
  EXPECT_EQ(text::view(excep.bstrSource), u"OruPendrel.StringFunctions");
  EXPECT_EQ(excep.dwHelpContext, 0u);
  // The strings in an EXCEPINFO belong to the caller, so all three are freed, including any null
  // one.
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  // The same failure is also set as the thread's error information, naming IID_IStringFunctions as
  // the interface.
  auto record = test::takeErrorRecord();
  ASSERT_TRUE(record.present) << "the thread's error information holds the same record";
  EXPECT_EQ(record.description, u"Out of memory");
  EXPECT_EQ(record.source, u"OruPendrel.StringFunctions");
  EXPECT_EQ(record.iid, IID_IStringFunctions);
}

// Fails allocation 1, 2, 3, ... in turn until a run reaches no injected failure. Every run that
// hit a failure must return a failing status. The run without one must give the full result.
TEST_F(Dispatch, EveryAllocationFailureGivesACleanStatus) {
  const DISPID id = idOf(u"Match");
  for (long n = 1;; ++n) {
    Variant hits, misses, match, result;
    std::deque<Variant> refs(3);
    Variant* targets[] = {&hits, &misses, &match};
    for (int i = 0; i < 3; ++i) {
      refs[i].vt = VT_BYREF | VT_VARIANT;
      refs[i].pvarVal = targets[i];
    }
    EXCEPINFO excep{};
    Variant a = text(u"Pennsylvania"), b = text(u"Pencilvaneya");
    faults::failNthAllocation(n);
    HRESULT hr = call(id, {a, b, refs[0], refs[1], refs[2]}, &result, &excep);
    // Tells whether the nth allocation was reached at all. When it was not, the call ran as if
    // nothing were injected, so the loop ends.
    bool injected = faults::allocationFailed();
    faults::failNthAllocation(0);
    // Frees each run's exception strings and takes its error record so nothing carries into the
    // next run.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    test::takeErrorRecord();
    if (!injected) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(hits.lVal, 16);
      break;
    }
    EXPECT_TRUE(FAILED(hr)) << "allocation " << n << " failed but the call reported success";
    // Bounds the loop so a call that keeps allocating cannot run forever.
    ASSERT_LT(n, 50);
  }
}

// Calls through the interface's own slots rather than Invoke. A null out pointer gives E_POINTER
// plus an error record, while a null input BSTR counts as empty text and yields a zero-length
// result.
TEST(DirectCalls, NullOutPointersAndNullTextsThroughSlots) {
  auto functions = test::create<IStringFunctions>(CLSID_StringFunctions);
  ASSERT_TRUE(functions);
  EXPECT_EQ(functions->CheckNumberDigit(nullptr, nullptr), E_POINTER);
  auto record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.source, u"OruPendrel.StringFunctions");
  BSTR out = nullptr;
  ASSERT_EQ(functions->Conflate(nullptr, &out), S_OK);
  EXPECT_EQ(SysStringLen(out), 0u);
  SysFreeString(out);
  int32_t hits = -1, misses = -1;
  EXPECT_EQ(functions->Match(nullptr, nullptr, &hits, &misses, nullptr), E_POINTER);
  // Takes the record this failure left on the thread.
  test::takeErrorRecord();
}
