// The stored type library, read back through ITypeLib and ITypeInfo as a browser would.
#include <gtest/gtest.h>

#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// One stored type description as the test expects it: its kind, its name, and its GUID as text
// compared with guidToString's output.
struct Expected {
  TYPEKIND kind;
  const char16_t* name;
  const char* guid;
};

// The 35 type descriptions in their stored order.
const Expected kTypes[] = {
    {TKIND_DISPATCH, u"IMolecularWeight", "{8C04726C-C8CB-4804-9318-8F7205CF3AF1}"},
    {TKIND_COCLASS, u"MolecularWeight", "{A4774D73-ED87-4992-AFE8-942B6A9E7098}"},
    {TKIND_INTERFACE, u"IArithmeticCheckCallback", "{0A3BB073-7738-4579-88CF-CFD38512FC18}"},
    {TKIND_DISPATCH, u"IArithmetic", "{8327CF49-C58B-4C2E-B9CD-7132722B9618}"},
    {TKIND_DISPATCH, u"ILocale", "{8C881DAC-BACF-4CB9-B840-A91E556D2866}"},
    {TKIND_DISPATCH, u"ITagInterfaceList", "{086B9525-A99E-4692-AFA9-E039648375F6}"},
    {TKIND_DISPATCH, u"IToolLink", "{E365A1D8-817A-4E28-8C1A-AB8E94073E47}"},
    {TKIND_DISPATCH, u"IAddText", "{723E3EA0-C8C9-43C4-9D48-8D9D2847B8BC}"},
    {TKIND_DISPATCH, u"IAddMessage", "{19A218EC-728C-4AD8-B233-CBA4762EC600}"},
    {TKIND_DISPATCH, u"ISettings", "{B75F851A-74CE-4208-8005-0F8D767F1424}"},
    {TKIND_DISPATCH, u"IHash", "{C285FD30-1F33-4E3D-9117-C352EE7E6F0C}"},
    {TKIND_COCLASS, u"Hash", "{6AF95293-9D5A-4CAE-B523-19A180692A08}"},
    {TKIND_DISPATCH, u"IStringFunctions", "{5B13E388-387F-4D0C-A2F6-3E2B3B9D5377}"},
    {TKIND_COCLASS, u"StringFunctions", "{2233B625-4B1D-4C74-B418-DCF135D6186E}"},
    {TKIND_ENUM, u"EFindFlags", "{F89E803A-0D1E-4A99-9221-E00383CE3B4E}"},
    {TKIND_DISPATCH, u"IFindFile", "{3235A566-CB30-40CD-8EE3-ABAF77500A13}"},
    {TKIND_COCLASS, u"FindFile", "{8A8CDA23-46A1-48AD-BE25-BA01CCE6F3B1}"},
    {TKIND_COCLASS, u"TagInterfaceList", "{3B9038CF-F746-4B76-8695-2A4A6473DDF5}"},
    {TKIND_COCLASS, u"ToolLink", "{05364B23-7068-4691-A0DC-563CC4F9CF5C}"},
    {TKIND_INTERFACE, u"IArithmeticArrayCallback", "{FA95F72E-E940-44A0-AC2D-4A5685729675}"},
    {TKIND_INTERFACE, u"IArithmeticValueCallBack", "{77CCB992-43F3-41CE-B332-E1897FE8FF4B}"},
    {TKIND_INTERFACE, u"IArithmeticVariantCallBack", "{163177F1-0C78-4DE9-8818-AE82D9B35DA6}"},
    {TKIND_DISPATCH, u"ICDSupport", "{A5D87C85-73FF-445C-9535-77BA521CB93F}"},
    {TKIND_COCLASS, u"CDSupport", "{134E341D-AF05-499A-9E37-B1680563AE78}"},
    {TKIND_DISPATCH, u"IArithmeticEx", "{8B6B7C55-8DEE-4F5C-B5BC-98538ADB57F2}"},
    {TKIND_COCLASS, u"ArithmeticEx", "{C8E59F53-D527-495D-A568-2099E8EF8307}"},
    {TKIND_DISPATCH, u"IArithmeticExCallback", "{AD46B10F-7BF4-4055-A5AD-C9009735CA31}"},
    {TKIND_DISPATCH, u"ITovrinLink", "{EE1ED1AA-E13D-4CAB-ADE2-2ADD1317335D}"},
    {TKIND_ENUM, u"ETovrinAction", "{CCB9D601-8CA1-4EBF-88C2-C52E75EB0E2E}"},
    {TKIND_ENUM, u"ETovrinData", "{41E4BD96-5636-438E-B36C-EF203FF9CF04}"},
    {TKIND_COCLASS, u"TovrinLink", "{8CC544A1-C304-4499-9793-1A1D2821C731}"},
    {TKIND_ENUM, u"EToolLinkFlags", "{E122729E-9E4E-4808-A791-99031537FD08}"},
    {TKIND_DISPATCH, u"IToolLinkItem", "{CD1C7E3C-E79C-4B32-A2A7-5F2D8F3BC8BB}"},
    {TKIND_DISPATCH, u"IArithmeticColumns", "{6BA24AC7-7DD0-401D-84B6-7860E80FE199}"},
    {TKIND_COCLASS, u"Arithmetic", "{15E07F3C-E16A-48F7-AE96-4CFF37CBE757}"},
};

class TypeLibrary : public ::testing::Test {
 protected:
  // Every test starts from the registered library, version 1.0, found by LoadRegTypeLib; a failed
  // load stops the test before `lib` is used.
  void SetUp() override { ASSERT_EQ(LoadRegTypeLib(LIBID_OruPendrel, 1, 0, 0, lib.put()), S_OK); }

  // Uses EXPECT rather than ASSERT so it can return a value; a GUID the library lacks records a
  // failure and yields an empty pointer.
  ComPtr<ITypeInfo> type(const GUID& guid) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, info.put()), S_OK);
    return info;
  }

  // One function descriptor: its stored name, dispatch id, invoke kind, vtable slot and parameter
  // count.
  struct Member {
    std::u16string name;
    DISPID id;
    INVOKEKIND kind;
    int slot;
    int params;
  };
  // Lists the functions in stored index order, naming each by its member id, so a property's get
  // and put, sharing one id, get the same name. The slot is the vtable offset over the 8-byte
  // pointer size: an offset of 56 gives slot 7, the first after IDispatch's seven.
  std::vector<Member> members(ITypeInfo* info) {
    std::vector<Member> out;
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* fd = nullptr;
      info->GetFuncDesc(i, &fd);
      Bstr name;
      info->GetDocumentation(fd->memid, name.put(), nullptr, nullptr, nullptr);
      out.push_back({std::u16string(name.view()), fd->memid, fd->invkind, fd->oVft / 8, fd->cParams});
      info->ReleaseFuncDesc(fd);
    }
    info->ReleaseTypeAttr(attr);
    return out;
  }

  // Held for the whole test; while it lives the module reports it cannot unload, as the last test
  // checks.
  ComPtr<ITypeLib> lib;
};

}  // namespace

TEST_F(TypeLibrary, LibraryAttributes) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_OruPendrel);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  lib->ReleaseTLibAttr(attr);
  Bstr name, help;
  // Index -1 asks for the library's own name and help string rather than a type's.
  lib->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr);
  EXPECT_EQ(name.view(), u"OruPendrel");
  EXPECT_EQ(help.view(), u"Oru Common Dialogs / functions Library");
}

TEST_F(TypeLibrary, TheThirtyFourTypesInStoredOrder) {
  // The count is asserted first so the loop never indexes past kTypes.
  ASSERT_EQ(lib->GetTypeInfoCount(), std::size(kTypes));
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    Bstr name;
    // DISPID_UNKNOWN asks for the type's own name rather than a member's.
    info->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(name.view(), kTypes[i].name) << "index " << i;
    EXPECT_EQ(attr->typekind, kTypes[i].kind) << "index " << i;
    EXPECT_EQ(guidToString(attr->guid), kTypes[i].guid) << "index " << i;
    EXPECT_EQ(attr->wMajorVerNum, 1);
    info->ReleaseTypeAttr(attr);
  }
}

TEST_F(TypeLibrary, SlotOrderDiffersFromDispatchOrderWhereStored) {
  // Value is stored first, at slot 7 just after IDispatch's slots 0 to 6, and Check follows at
  // slot 8, while Value's dispatch id is 2.
  auto callback = members(type(IID_IArithmeticExCallback).get());
  ASSERT_EQ(callback.size(), 2u);
  EXPECT_EQ(callback[0].name, u"Value");
  EXPECT_EQ(callback[0].slot, 7);
  EXPECT_EQ(callback[0].id, 2);
  EXPECT_EQ(callback[1].name, u"Check");
  EXPECT_EQ(callback[1].slot, 8);

  // IToolLink's Flags property takes two entries: get at index 7 and slot 14, put at index 8 and
  // slot 15, both under dispatch id 3.
  auto toolLink = members(type(IID_IToolLink).get());
  ASSERT_EQ(toolLink.size(), 11u);
  EXPECT_EQ(toolLink[7].name, u"Flags");
  EXPECT_EQ(toolLink[7].slot, 14);
  EXPECT_EQ(toolLink[7].kind, INVOKE_PROPERTYGET);
  EXPECT_EQ(toolLink[8].slot, 15);
  EXPECT_EQ(toolLink[8].kind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(toolLink[7].id, 3);

  auto cd = members(type(IID_ICDSupport).get());
  // ICDSupport's ids rise by one with the member index; index 1 is not checked.
  EXPECT_EQ(cd[0].id, 0x60020000);
  EXPECT_EQ(cd[2].id, 0x60020002);
  EXPECT_EQ(cd[3].id, 0x60020003);

  // Plain callbacks derive from the check interface: Value follows Check at slot 4.
  auto value = members(type(IID_IArithmeticValueCallBack).get());
  // IUnknown fills slots 0 to 2 and the inherited Check slot 3, so the one own member sits at slot
  // 4.
  ASSERT_EQ(value.size(), 1u);
  EXPECT_EQ(value[0].slot, 4);
}

TEST_F(TypeLibrary, ParametersAndHelpStrings) {
  auto info = type(IID_IStringFunctions);
  BSTR names[6] = {};
  UINT got = 0;
  // GetNames on member id 5 returns the function's name followed by its parameters' names, six in
  // all; each returned string is the caller's to free.
  ASSERT_EQ(info->GetNames(5, names, 6, &got), S_OK);
  ASSERT_EQ(got, 6u);
  const char16_t* expected[] = {u"Match", u"Text1", u"Text2", u"Hits", u"Misses", u"Match"};
  for (UINT i = 0; i < got; ++i) {
    EXPECT_EQ(text::view(names[i]), expected[i]);
    SysFreeString(names[i]);
  }
  Bstr doc;
  info->GetDocumentation(4, nullptr, doc.put(), nullptr, nullptr);
  // Member id 4's help string is compared verbatim, spelling included.
  EXPECT_EQ(doc.view(), u"Convert string to phoneticv equvalent") << "help strings are kept as stored";
  Bstr none;
  info->GetDocumentation(7, nullptr, none.put(), nullptr, nullptr);
  // A member without help text yields a null string, not an empty one.
  EXPECT_EQ(none.get(), nullptr) << "MatchCalc has no help string";

  // A put's value has no stored name.
  auto arithmetic = type(IID_IArithmetic);
  FUNCDESC* fd = nullptr;
  // Index 1 of IArithmetic is a property put whose one BSTR parameter carries only the in flag.
  ASSERT_EQ(arithmetic->GetFuncDesc(1, &fd), S_OK);
  EXPECT_EQ(fd->invkind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(fd->cParams, 1);
  EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
  EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  arithmetic->ReleaseFuncDesc(fd);
  // An interface result travels as a pointer to a pointer to the referenced type.
  ASSERT_EQ(type(IID_IToolLinkItem)->GetFuncDesc(4, &fd), S_OK);
  // Parameter 1 of IToolLinkItem's function at index 4; its inner user-defined reference resolves
  // back to IToolLinkItem itself.
  const TYPEDESC& out = fd->lprgelemdescParam[1].tdesc;
  EXPECT_EQ(out.vt, VT_PTR);
  EXPECT_EQ(out.lptdesc->vt, VT_PTR);
  EXPECT_EQ(out.lptdesc->lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> item;
  ASSERT_EQ(type(IID_IToolLinkItem)->GetRefTypeInfo(out.lptdesc->lptdesc->hreftype, item.put()), S_OK);
  TYPEATTR* attr = nullptr;
  item->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, IID_IToolLinkItem);
  item->ReleaseTypeAttr(attr);
  type(IID_IToolLinkItem)->ReleaseFuncDesc(fd);
}

TEST_F(TypeLibrary, EnumerationsAndCoclasses) {
  ComPtr<ITypeInfo> flags;
  // Stored index 31 is EToolLinkFlags; constants are read until GetVarDesc stops returning S_OK,
  // past the last one.
  ASSERT_EQ(lib->GetTypeInfo(31, flags.put()), S_OK);
  VARDESC* vd = nullptr;
  std::vector<std::pair<std::u16string, LONG>> constants;
  for (UINT i = 0; flags->GetVarDesc(i, &vd) == S_OK; ++i) {
    Bstr name;
    flags->GetDocumentation(vd->memid, name.put(), nullptr, nullptr, nullptr);
    constants.emplace_back(name.view(), vd->lpvarValue->lVal);
    flags->ReleaseVarDesc(vd);
  }
  // Both constants hold 1, and each name is compared exactly as stored.
  EXPECT_EQ(constants, (std::vector<std::pair<std::u16string, LONG>>{{u"tlfCloseOnStart", 1}, {u"tflDefault", 1}}));

  ComPtr<ITypeInfo> arithmetic;
  // Index 34 is the Arithmetic coclass: implemented interface 0 is its default, interface 1 has no
  // flags, and interfaces 1 and 2 resolve to ILocale and IArithmeticColumns.
  ASSERT_EQ(lib->GetTypeInfo(34, arithmetic.put()), S_OK);
  INT implFlags = -1;
  HREFTYPE href;
  ASSERT_EQ(arithmetic->GetImplTypeFlags(0, &implFlags), S_OK);
  EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
  ASSERT_EQ(arithmetic->GetImplTypeFlags(1, &implFlags), S_OK);
  EXPECT_EQ(implFlags, 0);
  for (const auto& [index, expected] : {std::pair{1u, u"ILocale"}, std::pair{2u, u"IArithmeticColumns"}}) {
    ASSERT_EQ(arithmetic->GetRefTypeOfImplType(index, &href), S_OK);
    ComPtr<ITypeInfo> other;
    ASSERT_EQ(arithmetic->GetRefTypeInfo(href, other.put()), S_OK);
    Bstr name;
    other->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(name.view(), std::u16string_view(expected));
  }

  ComPtr<ITypeInfo> arrayCallback = type(IID_IArithmeticArrayCallback);
  TYPEATTR* attr = nullptr;
  arrayCallback->GetTypeAttr(&attr);
  // This callback is stored without the OLE automation flag.
  EXPECT_FALSE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  arrayCallback->ReleaseTypeAttr(attr);
}

TEST_F(TypeLibrary, AHeldLibraryKeepsTheModuleLoaded) {
  // moduleCanUnloadNow returns the module's entry point, called here directly: S_FALSE while the
  // fixture holds the library, S_OK once that reference is dropped.
  EXPECT_EQ(test::moduleCanUnloadNow()(), S_FALSE);
  lib.reset();
  EXPECT_EQ(test::moduleCanUnloadNow()(), S_OK);
}
