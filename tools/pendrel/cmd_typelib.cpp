// pendrel typelib: prints a type library as IDL, read through ITypeLib and ITypeInfo only.
#include <cstdio>
#include <stdexcept>

#include "arguments.h"
#include "command.h"
#include "type_text.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/hex_digit.h"
#include "pendrel/text.h"

namespace pendrel::tool {
namespace {

// Takes the UTF-8 form of b, puts a backslash before each '"' and '\', and wraps the result in
// double quotes, so the text reads back as an IDL string. For example, a"b comes out as "a\"b".
std::string quoted(BSTR b) {
  std::string out = "\"";
  for (char c : text::utf8Of(b)) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

// Joins the items with ", " inside square brackets. An empty list gives "[]", which is what a
// parameter with none of the in, out or retval flags prints.
std::string attributeList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}


// Identifiers from 0 to 0xFFFF print in decimal. Negative or larger ones print as 0x followed by
// one hexDigit for each four bits, from bit 28 down, so every such value gets exactly eight
// digits.
std::string dispidText(MEMBERID id) {
  if (id >= 0 && id < 0x10000) return std::to_string(id);
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += hexDigit(static_cast<uint32_t>(id) >> shift);
  return s;
}

void printInterface(ITypeInfo* info, const TYPEATTR& attr, BSTR help) {
  // The substring of 36 characters starting at 1 drops the braces of the braced GUID text. The
  // version attribute is always written as 1.0; it is not read from the type.
  std::vector<std::string> a{"uuid(" + guidToString(attr.guid).substr(1, 36) + ")", "version(1.0)"};
  if (attr.wTypeFlags & TYPEFLAG_FDUAL) a.push_back("dual");
  if (attr.wTypeFlags & TYPEFLAG_FOLEAUTOMATION) a.push_back("oleautomation");
  if (help) a.push_back("helpstring(" + quoted(help) + ")");
  // The base is the type referenced by the first implemented type. Without one, a dual interface
  // says IDispatch and any other says IUnknown.
  std::string base = "IUnknown";
  HREFTYPE href;
  if (SUCCEEDED(info->GetRefTypeOfImplType(0, &href))) {
    ComPtr<ITypeInfo> b;
    if (SUCCEEDED(info->GetRefTypeInfo(href, b.put()))) base = nameOf(b.get());
  } else if (attr.wTypeFlags & TYPEFLAG_FDUAL) {
    base = "IDispatch";
  }
  std::printf("  %s\n  interface %s : %s\n  {\n", attributeList(a).c_str(), nameOf(info).c_str(), base.c_str());
  for (UINT i = 0; i < attr.cFuncs; ++i) {
    FUNCDESC* fd = nullptr;
    // A function whose description cannot be fetched is left out. Every description that is
    // fetched is released at the end of its own pass, before the next one is fetched.
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    Bstr name, doc;
    info->GetDocumentation(fd->memid, name.put(), doc.put(), nullptr, nullptr);
    // The documentation of a shared identifier is the first member's; ask by position instead.
    std::vector<BSTR> names(static_cast<std::size_t>(fd->cParams) + 1, nullptr);
    // GetNames fills the member's own name first and then its parameters, which is why there are
    // cParams + 1 slots. got tells how many were filled.
    UINT got = 0;
    info->GetNames(fd->memid, names.data(), static_cast<UINT>(names.size()), &got);
    std::vector<std::string> fa{"id(" + dispidText(fd->memid) + ")"};
    if (fd->invkind == INVOKE_PROPERTYGET) fa.push_back("propget");
    if (fd->invkind == INVOKE_PROPERTYPUT) fa.push_back("propput");
    if (doc.get()) fa.push_back("helpstring(" + quoted(doc.get()) + ")");
    std::string params;
    for (SHORT p = 0; p < fd->cParams; ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      std::vector<std::string> pa;
      USHORT f = e.paramdesc.wParamFlags;
      if (f & PARAMFLAG_FIN) pa.push_back("in");
      if (f & PARAMFLAG_FOUT) pa.push_back("out");
      if (f & PARAMFLAG_FRETVAL) pa.push_back("retval");
      // Parameters of a propput print without names. Other parameters take names[p + 1] only when
      // GetNames filled that slot. For example, with got == 2 and three parameters, only the first
      // parameter is named.
      std::string pname = fd->invkind == INVOKE_PROPERTYPUT ? "" : (static_cast<UINT>(p) + 1 < got ? text::utf8Of(names[p + 1]) : "");
      params += (p ? ", " : "") + attributeList(pa) + " " + typeName(info, e.tdesc) + (pname.empty() ? "" : " " + pname);
    }
    // The BSTRs from GetNames belong to this loop. Slots it did not fill are still null, and
    // SysFreeString ignores null.
    for (BSTR b : names) SysFreeString(b);
    // oVft is the member's byte offset in the vtable, so dividing by the pointer size gives the
    // slot. For example, offset 56 on a 64-bit build is slot 7.
    std::printf("    %s %s %s(%s);  // slot %d\n", attributeList(fa).c_str(), typeName(info, fd->elemdescFunc.tdesc).c_str(),
                text::toUtf8(name.view()).c_str(), params.c_str(), fd->oVft / static_cast<int>(sizeof(void*)));
    info->ReleaseFuncDesc(fd);
  }
  std::printf("  };\n\n");
}

void printType(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  // If the attributes cannot be read, this type prints nothing beyond the "// type N" line its
  // caller already wrote.
  if (FAILED(info->GetTypeAttr(&attr))) return;
  Bstr help;
  // DISPID_UNKNOWN asks for the documentation of the type itself rather than one of its members.
  info->GetDocumentation(DISPID_UNKNOWN, nullptr, help.put(), nullptr, nullptr);
  std::string uuid = "uuid(" + guidToString(attr->guid).substr(1, 36) + ")";
  std::string helpAttr = help.get() ? ", helpstring(" + quoted(help.get()) + ")" : "";
  // Only interfaces, dispinterfaces, coclasses and enums print. Any other kind of type prints
  // nothing after its "// type N" line.
  switch (attr->typekind) {
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
      printInterface(info, *attr, help.get());
      break;
    case TKIND_COCLASS:
      std::printf("  [%s, version(1.0)%s]\n  coclass %s\n  {\n", uuid.c_str(), helpAttr.c_str(), nameOf(info).c_str());
      for (UINT i = 0; i < attr->cImplTypes; ++i) {
        HREFTYPE href;
        INT flags = 0;
        ComPtr<ITypeInfo> impl;
        // An implemented type whose reference cannot be resolved is skipped. A failed
        // GetImplTypeFlags leaves flags at 0, so the entry then prints without [default].
        if (FAILED(info->GetRefTypeOfImplType(i, &href)) || FAILED(info->GetRefTypeInfo(href, impl.put()))) continue;
        info->GetImplTypeFlags(i, &flags);
        std::printf("    %sinterface %s;\n", (flags & IMPLTYPEFLAG_FDEFAULT) ? "[default] " : "", nameOf(impl.get()).c_str());
      }
      std::printf("  };\n\n");
      break;
    case TKIND_ENUM:
      std::printf("  [%s, version(1.0)%s]\n  enum %s\n  {\n", uuid.c_str(), helpAttr.c_str(), nameOf(info).c_str());
      for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC* vd = nullptr;
        if (FAILED(info->GetVarDesc(i, &vd))) continue;
        // Every entry but the last ends with a comma, as IDL's enum syntax requires.
        std::printf("    %s = %d%s\n", nameOf(info, vd->memid).c_str(), vd->lpvarValue->lVal, i + 1 < attr->cVars ? "," : "");
        info->ReleaseVarDesc(vd);
      }
      std::printf("  };\n\n");
      break;
    default:
      break;
  }
  // The attributes are released after every case, the default one included.
  info->ReleaseTypeAttr(attr);
}

int printTypeLibrary(const std::string& module, const std::string& libidText) {
  GUID libid = LIBID_OruPendrel;
  // An empty LIBID keeps the OruPendrel default. A malformed one throws UsageError, which main
  // treats as a command-line mistake and answers with exit status 2.
  if (!libidText.empty() && !guidFromString(libidText, libid))
    throw UsageError("'" + libidText + "' is not a type library identifier (a braced LIBID such as " +
                     guidToString(LIBID_OruPendrel) + ")");
  ComPtr<ITypeLib> lib;
  // Without --module, the registered version 1.0 of the library is loaded with locale 0; otherwise
  // the library is read from the module file.
  HRESULT hr = module.empty() ? LoadRegTypeLib(libid, 1, 0, 0, lib.put())
                              : LoadTypeLibFromModule(module.c_str(), libid, lib.put());
  // A load failure is a runtime_error, which main reports with exit status 1.
  if (FAILED(hr)) throw std::runtime_error("cannot load the type library " + guidToString(libid) + ": " + statusName(hr));

  TLIBATTR* la = nullptr;
  lib->GetLibAttr(&la);
  Bstr name, help;
  lib->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr);
  std::printf("[\n  uuid(%s),\n  version(%u.%u),\n  lcid(0x%x),\n  helpstring(%s)\n]\nlibrary %s\n{\n",
              guidToString(la->guid).substr(1, 36).c_str(), la->wMajorVerNum, la->wMinorVerNum, la->lcid,
              quoted(help.get()).c_str(), text::toUtf8(name.view()).c_str());
  lib->ReleaseTLibAttr(la);
  // stdole2.tlb is imported unconditionally, whatever the library actually references.
  std::printf("  importlib(\"stdole2.tlb\");\n\n");
  // Types print in index order, each under a "// type i" comment. A type whose ITypeInfo cannot be
  // fetched is skipped, so its index does not appear.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    if (SUCCEEDED(lib->GetTypeInfo(i, info.put()))) {
      std::printf("  // type %u\n", i);
      printType(info.get());
    }
  }
  std::printf("};\n");
  return 0;
}

}  // namespace

Command addTypelibCommand(CLI::App& tool) {
  struct Options {
    std::string module, libid;
  };
  auto o = std::make_shared<Options>();
  // The options live in a shared_ptr that the run lambda also holds. That keeps them alive after
  // this function returns, so when the lambda runs after parsing, it reads the values CLI11
  // stored.
  CLI::App* app = tool.add_subcommand("typelib", "Prints a type library as IDL, with each member's slot.");
  setUsage(app, "usage: pendrel typelib [--module PATH] [LIBID]");
  app->add_option("LIBID", o->libid, "the library's braced identifier (default: the OruPendrel library)");
  app->add_option("--module", o->module, "read the library stored in this module file instead of the registered one")
      ->type_name("PATH");
  // main runs the Command whose app pointer matches the subcommand that was parsed.
  return {app, [o] { return printTypeLibrary(o->module, o->libid); }};
}

}  // namespace pendrel::tool
