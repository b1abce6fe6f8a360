// Points where the frame must answer as hosts of the platform expect: error-information support
// for every interface an object answers, the help file of a passed-on failure, and the
// "parameter not given" marker on a required parameter.
#include <gtest/gtest.h>

#include <vector>

#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// One class under test: its display name for SCOPED_TRACE, its CLSID, and the interfaces of its
// own that it must answer. The first test adds IDispatch, IUnknown, ISupportErrorInfo and
// IProvideClassInfo to this list.
struct ClassCase {
  const char* name;
  CLSID clsid;
  std::vector<IID> own;  // the class's interfaces
};

// Arithmetic is the one entry with three interfaces of its own, so its error-information support
// is checked for each of them.
const ClassCase kClasses[] = {
    {"MolecularWeight", CLSID_MolecularWeight, {IID_IMolecularWeight}},
    {"ArithmeticEx", CLSID_ArithmeticEx, {IID_IArithmeticEx}},
    {"Hash", CLSID_Hash, {IID_IHash}},
    {"StringFunctions", CLSID_StringFunctions, {IID_IStringFunctions}},
    {"Arithmetic", CLSID_Arithmetic, {IID_IArithmetic, IID_ILocale, IID_IArithmeticColumns}},
};

// A host callback that refuses every name with an error record of its own, help file included.
class RefusingHost final : public IArithmeticExCallback {
 public:
  // Answers the three interfaces the frame may ask a callback for and refuses any other with a
  // null pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IArithmeticExCallback) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The host lives on the test's stack, so counts are not kept. The fixed returns never reach zero
  // and nothing frees it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Value(VARIANT, VARIANT, VARIANT, VARIANT*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  // The one member the tests drive. It records its own error information on the thread (source,
  // description, help file, help context 77) and then fails with E_ACCESSDENIED. The test can then
  // see which parts of that record the server keeps and which it replaces.
  HRESULT STDMETHODCALLTYPE Check(VARIANT, BSTR, SHORT, VARIANT*, VARIANT_BOOL*) override {
    ComPtr<ICreateErrorInfo> record;
    CreateErrorInfo(record.put());
    record->SetSource(const_cast<LPOLESTR>(u"Host.Checker"));
    record->SetDescription(const_cast<LPOLESTR>(u"The host refused the name."));
    record->SetHelpFile(const_cast<LPOLESTR>(u"/usr/share/host/help.chm"));
    record->SetHelpContext(77);
    SetErrorInfo(0, record.as<IErrorInfo>().get());
    return E_ACCESSDENIED;
  }
};

// VT_ERROR holding DISP_E_PARAMNOTFOUND is the platform's marker for a parameter the caller did
// not give.
Variant missing() {
  Variant v;
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

Variant textArg(std::u16string_view s) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstrVal = text::allocBstr(s);
  return v;
}

// The name is taken by value so its buffer can be handed out as the non-const LPOLESTR that
// GetIDsOfNames expects. DISPID_UNKNOWN stays if the lookup writes nothing.
DISPID idOf(IDispatch* object, std::u16string name) {
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  return id;
}

}  // namespace

// Every class must answer its own interfaces plus the four common ones and report
// error-information support for each. It must refuse the three foreign interfaces with
// E_NOINTERFACE, and InterfaceSupportsErrorInfo must say S_FALSE for them.
TEST(Contract, ErrorInformationForEveryInterfaceAnObjectAnswers) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    auto object = test::create<IUnknown>(c.clsid);
    ASSERT_TRUE(object);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    std::vector<IID> answered = c.own;
    answered.insert(answered.end(), {IID_IDispatch, IID_IUnknown, IID_ISupportErrorInfo, IID_IProvideClassInfo});
    for (const IID& iid : answered) {
      ComPtr<IUnknown> asked;
      EXPECT_EQ(object->QueryInterface(iid, asked.putVoid()), S_OK) << guidToString(iid);
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK) << guidToString(iid);
    }
    for (const IID& iid : {IID_ITagInterfaceList, IID_IArithmeticExCallback, IID_IClassFactory}) {
      ComPtr<IUnknown> asked;
      EXPECT_EQ(object->QueryInterface(iid, asked.putVoid()), E_NOINTERFACE);
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_FALSE) << guidToString(iid);
    }
  }
}

// ArithmeticEx asks the host callback about the name in the equation while computing its value.
// The host's refusal must come back as the call's own status. The record must name this server as
// source and IID_IArithmeticEx as interface, while the host's help context survives.
TEST(Contract, APassedOnFailureGetsThisServersHelpFile) {
  auto calc = test::create<IArithmeticEx>(CLSID_ArithmeticEx);
  ASSERT_TRUE(calc);
  RefusingHost host;
  ASSERT_EQ(calc->put_CallBack(&host), S_OK);
  Bstr equation(u"width + 1");
  ASSERT_EQ(calc->put_Equation(equation.get()), S_OK);
  VARIANT value;
  EXPECT_EQ(calc->get_Value(&value), E_ACCESSDENIED) << "the host's status is passed on";
  ComPtr<IErrorInfo> record;
  ASSERT_EQ(GetErrorInfo(0, record.put()), S_OK);
  Bstr description, source, helpFile;
  DWORD helpContext = 0;
  GUID iid{};
  record->GetDescription(description.put());
  record->GetSource(source.put());
  record->GetHelpFile(helpFile.put());
  record->GetHelpContext(&helpContext);
  record->GetGUID(&iid);
  EXPECT_EQ(description.view(), u"The host refused the name");
  EXPECT_EQ(source.view(), u"OruPendrel.ArithmeticEx");
  EXPECT_EQ(helpFile.view(), u"") << "the server's help file, not the host's";
  EXPECT_EQ(helpContext, 77u);
  EXPECT_EQ(iid, IID_IArithmeticEx);
  // Detaches the stack-held host before it goes out of scope, so the object is not left pointing
  // at it.
  ASSERT_EQ(calc->put_CallBack(nullptr), S_OK);
}

// For each required in-parameter of each member, calls with the marker in that place and the text
// "7" everywhere else. Each such call must be refused with DISP_E_PARAMNOTOPTIONAL.
TEST(Contract, ANotGivenMarkerForARequiredParameterIsRefused) {
  struct Case {
    CLSID clsid;
    const char16_t* member;
    int arguments;  // in parameters, left to right
    WORD flags;
  };
  const Case cases[] = {
      {CLSID_StringFunctions, u"CheckNumberDigit", 1, DISPATCH_METHOD},
      {CLSID_StringFunctions, u"MatchCalc", 5, DISPATCH_METHOD},
      {CLSID_Hash, u"HashAdd", 2, DISPATCH_METHOD},
      {CLSID_MolecularWeight, u"Formula", 1, DISPATCH_PROPERTYPUT},
      {CLSID_ArithmeticEx, u"CallBackData", 1, DISPATCH_PROPERTYPUT},
  };
  for (const Case& c : cases) {
    auto object = test::create<IDispatch>(c.clsid);
    ASSERT_TRUE(object);
    const DISPID id = idOf(object.get(), c.member);
    for (int gap = 0; gap < c.arguments; ++gap) {
      SCOPED_TRACE(text::toUtf8(c.member) + " without argument " + std::to_string(gap));
      std::vector<Variant> args;  // left to right
      for (int k = 0; k < c.arguments; ++k) args.push_back(k == gap ? missing() : textArg(u"7"));
      // rgvarg holds arguments right to left, so the left-to-right list is reversed.
      std::vector<VARIANT> reversed(args.rbegin(), args.rend());
      DISPID putId = DISPID_PROPERTYPUT;
      const bool put = c.flags == DISPATCH_PROPERTYPUT;
      // A property put passes one named argument, DISPID_PROPERTYPUT, as the platform requires;
      // methods pass none.
      DISPPARAMS dp{reversed.data(), put ? &putId : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
      Variant result;
      // 99 is outside every expected index, so an argErr left unwritten fails the check below.
      UINT argErr = 99;
      EXPECT_EQ(object->Invoke(id, GUID_NULL, 0, c.flags, &dp, &result, nullptr, &argErr), DISP_E_PARAMNOTOPTIONAL);
      // Example: MatchCalc has 5 arguments, and a marker in the leftmost place (gap 0) sits at
      // rgvarg[4]. So argErr must be 5 - 1 - 0 = 4.
      EXPECT_EQ(argErr, static_cast<UINT>(c.arguments - 1 - gap)) << "the marker's place, counted as rgvarg is";
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
  }
}
