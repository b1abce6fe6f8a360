/*
 * Reads a type library into nested Python dicts and lists. describeLibrary loads the library, then
 * sorts each type it can read into interfaces (with their members), coclasses (with the interfaces
 * they implement) or enumerations (with their constants); types of any other kind are left out.
 * membersOf turns each function description into a dict of name, kind, help, result and
 * parameters, and typeOf names each parameter's type through nameOf. Every description handed out
 * by the library is released before the next one is read.
 */
#include "library_description.h"

#include "errors.h"
#include "pendrel/com_util.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {

std::string nameOf(ITypeInfo* info, MEMBERID id = DISPID_UNKNOWN) {
  Bstr name;
  info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr);
  return text::toUtf8(name.view());
}

// None when the entry has no help string, so a missing help differs from an empty one.
py::object helpOf(ITypeInfo* info, MEMBERID id = DISPID_UNKNOWN) {
  Bstr help;
  info->GetDocumentation(id, nullptr, help.put(), nullptr, nullptr);
  if (!help.get()) return py::none();
  return py::str(text::toUtf8(help.view()));
}

// A type as (base name, kind of a referenced type or None); pointer levels are dropped, since
// the caller knows the direction of the parameter.
py::tuple typeOf(ITypeInfo* info, const TYPEDESC& t) {
  // For a BSTR* out parameter the pointer level is skipped and ("BSTR", None) is returned.
  const TYPEDESC* d = &t;
  while (d->vt == VT_PTR) d = d->lptdesc;
  switch (d->vt) {
    case VT_USERDEFINED: {
      ComPtr<ITypeInfo> ref;
      TYPEATTR* attr = nullptr;
      // A referenced type that cannot be read is named "?" with no kind.
      if (FAILED(info->GetRefTypeInfo(d->hreftype, ref.put())) || FAILED(ref->GetTypeAttr(&attr)))
        return py::make_tuple("?", py::none());
      // Any referenced kind other than an enumeration or a record, such as an alias, is reported
      // as "interface".
      const char* kind = attr->typekind == TKIND_ENUM     ? "enum"
                         : attr->typekind == TKIND_RECORD ? "record"
                                                          : "interface";
      ref->ReleaseTypeAttr(attr);
      return py::make_tuple(nameOf(ref.get()), kind);
    }
    case VT_BSTR: return py::make_tuple("BSTR", py::none());
    case VT_I4: return py::make_tuple("long", py::none());
    case VT_I2: return py::make_tuple("short", py::none());
    case VT_R8: return py::make_tuple("double", py::none());
    case VT_BOOL: return py::make_tuple("VARIANT_BOOL", py::none());
    case VT_VARIANT: return py::make_tuple("VARIANT", py::none());
    case VT_UNKNOWN: return py::make_tuple("IUnknown", "interface");
    case VT_DISPATCH: return py::make_tuple("IDispatch", "interface");
    case VT_VOID: case VT_HRESULT: return py::make_tuple("void", py::none());
    // Types not listed above are named "vt" followed by their VARTYPE number.
    default: return py::make_tuple("vt" + std::to_string(d->vt), py::none());
  }
}

py::list membersOf(ITypeInfo* info, const TYPEATTR& attr) {
  py::list members;
  for (UINT i = 0; i < attr.cFuncs; ++i) {
    FUNCDESC* fd = nullptr;
    // A function whose description cannot be read is left out of the list.
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    // GetNames yields the member's name first and then one name per parameter, hence one slot more
    // than the parameter count.
    std::vector<BSTR> names(static_cast<std::size_t>(fd->cParams) + 1, nullptr);
    UINT got = 0;
    info->GetNames(fd->memid, names.data(), static_cast<UINT>(names.size()), &got);
    py::dict m;
    m["name"] = got ? text::utf8Of(names[0]) : "";
    // Both property-put kinds (put and putref) are reported as "put".
    m["kind"] = fd->invkind == INVOKE_PROPERTYGET ? "get" : fd->invkind == INVOKE_FUNC ? "method" : "put";
    m["help"] = helpOf(info, fd->memid);
    m["result"] = py::none();
    py::list params;
    for (SHORT p = 0; p < fd->cParams; ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      USHORT flags = e.paramdesc.wParamFlags;
      // The retval parameter becomes the member's result and is not listed among its parameters.
      if (flags & PARAMFLAG_FRETVAL) {
        m["result"] = typeOf(info, e.tdesc);
        continue;
      }
      py::dict param;
      // A parameter GetNames gives no name for is called "value"; for a property put with one
      // parameter, got is 1, so parameter 0 gets that name.
      param["name"] = static_cast<UINT>(p) + 1 < got ? text::utf8Of(names[p + 1]) : "value";
      param["type"] = typeOf(info, e.tdesc);
      param["out"] = (flags & PARAMFLAG_FOUT) != 0;
      params.append(param);
    }
    m["params"] = params;
    // Every slot is freed, including unfilled null ones.
    for (BSTR b : names) SysFreeString(b);
    info->ReleaseFuncDesc(fd);
    members.append(m);
  }
  return members;
}

}  // namespace

py::dict describeLibrary(const std::string& libidText, const std::string& module) {
  GUID libid{};
  if (!guidFromString(libidText, libid)) throw py::value_error("'" + libidText + "' is not a braced library identifier");
  ComPtr<ITypeLib> lib;
  // Without a module, the registry is asked for version 1.0 of the library with locale 0;
  // otherwise the library is read from the named module file.
  HRESULT hr = module.empty() ? LoadRegTypeLib(libid, 1, 0, 0, lib.put())
                              : LoadTypeLibFromModule(module.c_str(), libid, lib.put());
  if (FAILED(hr)) raiseComError(hr, nullptr, "cannot load the type library " + libidText);
  py::dict out;
  Bstr name, help;
  // Index -1 asks for the library's own name and help rather than a type's.
  lib->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr);
  out["name"] = text::toUtf8(name.view());
  out["help"] = text::toUtf8(help.view());
  out["libid"] = guidToString(libid);
  py::list interfaces, coclasses, enums;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    TYPEATTR* attr = nullptr;
    // A type whose information or attributes cannot be read is skipped.
    if (FAILED(lib->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&attr))) continue;
    py::dict t;
    t["name"] = nameOf(info.get());
    t["help"] = helpOf(info.get());
    t["guid"] = guidToString(attr->guid);
    if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) {
      // Dispatch and vtable interfaces share one list; "dispatchable" tells them apart.
      t["dispatchable"] = attr->typekind == TKIND_DISPATCH;
      t["members"] = membersOf(info.get(), *attr);
      interfaces.append(t);
    } else if (attr->typekind == TKIND_COCLASS) {
      py::list implemented;
      for (UINT k = 0; k < attr->cImplTypes; ++k) {
        HREFTYPE href;
        INT flags = 0;
        ComPtr<ITypeInfo> impl;
        if (FAILED(info->GetRefTypeOfImplType(k, &href)) || FAILED(info->GetRefTypeInfo(href, impl.put()))) continue;
        info->GetImplTypeFlags(k, &flags);
        // Each implemented interface becomes a pair of its name and whether it is the coclass's
        // default.
        implemented.append(py::make_tuple(nameOf(impl.get()), (flags & IMPLTYPEFLAG_FDEFAULT) != 0));
      }
      t["interfaces"] = implemented;
      coclasses.append(t);
    } else if (attr->typekind == TKIND_ENUM) {
      py::list constants;
      for (UINT v = 0; v < attr->cVars; ++v) {
        VARDESC* vd = nullptr;
        if (FAILED(info->GetVarDesc(v, &vd))) continue;
        // Each constant becomes a pair of its name and its value read as a 32-bit integer.
        constants.append(py::make_tuple(nameOf(info.get(), vd->memid), static_cast<int32_t>(vd->lpvarValue->lVal)));
        info->ReleaseVarDesc(vd);
      }
      t["constants"] = constants;
      enums.append(t);
    }
    info->ReleaseTypeAttr(attr);
  }
  out["interfaces"] = interfaces;
  out["coclasses"] = coclasses;
  out["enums"] = enums;
  return out;
}

}  // namespace pendrel::python
