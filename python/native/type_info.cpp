/*
 * Backs the Python TypeInfo class, which wraps one ITypeInfo and answers the calls scripts make on
 * pywin32's PyITypeInfo. Each method calls the matching ITypeInfo method, raises ComError naming
 * that call and its argument on failure, copies the result into Python values and releases what
 * the description handed out before returning. TYPEATTR and FUNCDESC come back as SimpleNamespace
 * records tagged with _kind, so scripts read their fields as attributes.
 */
#include "type_info.h"

#include <vector>

#include "convert.h"
#include "errors.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {

// A plain object with the given attributes, as pywin32's TYPEATTR and FUNCDESC read.
py::object record(const char* kind, py::dict fields) {
  // The dict's keys become keyword arguments, so each field becomes an attribute such as
  // ta.cFuncs.
  py::object ns = py::module_::import("types").attr("SimpleNamespace")(**fields);
  ns.attr("_kind") = kind;
  return ns;
}

}  // namespace

py::object TypeInfo::typeAttr() const {
  TYPEATTR* attr = nullptr;
  HRESULT hr = info_->GetTypeAttr(&attr);
  if (FAILED(hr)) raiseComError(hr, nullptr, "GetTypeAttr");
  py::dict f;
  f["iid"] = guidToString(attr->guid);
  f["lcid"] = attr->lcid;
  f["typekind"] = static_cast<int>(attr->typekind);
  f["cFuncs"] = attr->cFuncs;
  f["cVars"] = attr->cVars;
  f["cImplTypes"] = attr->cImplTypes;
  f["wTypeFlags"] = attr->wTypeFlags;
  f["wMajorVerNum"] = attr->wMajorVerNum;
  f["wMinorVerNum"] = attr->wMinorVerNum;
  info_->ReleaseTypeAttr(attr);
  return record("TYPEATTR", f);
}

py::tuple TypeInfo::documentation(MEMBERID id) const {
  Bstr name, doc, file;
  DWORD context = 0;
  HRESULT hr = info_->GetDocumentation(id, name.put(), doc.put(), &context, file.put());
  if (FAILED(hr)) raiseComError(hr, nullptr, "GetDocumentation(" + std::to_string(id) + ")");
  // A string the description does not supply comes back as None rather than as empty text.
  auto text = [](const Bstr& b) -> py::object { return b.get() ? py::object(toPython(b.view())) : py::none(); };
  return py::make_tuple(text(name), text(doc), context, text(file));
}

py::tuple TypeInfo::names(MEMBERID id) const {
  // At most 64 names are fetched: the member's and up to 63 of its parameters'; all 64 slots are
  // freed afterwards, the unfilled null ones included.
  std::vector<BSTR> got(64, nullptr);
  UINT count = 0;
  HRESULT hr = info_->GetNames(id, got.data(), static_cast<UINT>(got.size()), &count);
  if (FAILED(hr)) raiseComError(hr, nullptr, "GetNames(" + std::to_string(id) + ")");
  py::list out;
  for (UINT i = 0; i < count; ++i) out.append(toPython(text::view(got[i])));
  for (BSTR b : got) SysFreeString(b);
  return py::tuple(out);
}

py::object TypeInfo::funcDesc(unsigned index) const {
  FUNCDESC* fd = nullptr;
  HRESULT hr = info_->GetFuncDesc(index, &fd);
  if (FAILED(hr)) raiseComError(hr, nullptr, "GetFuncDesc(" + std::to_string(index) + ")");
  py::list args;
  for (SHORT p = 0; p < fd->cParams; ++p)
    args.append(py::make_tuple(fd->lprgelemdescParam[p].tdesc.vt, fd->lprgelemdescParam[p].paramdesc.wParamFlags));
  py::dict f;
  f["memid"] = fd->memid;
  f["funckind"] = static_cast<int>(fd->funckind);
  f["invkind"] = static_cast<int>(fd->invkind);
  f["callconv"] = static_cast<int>(fd->callconv);
  f["args"] = py::tuple(args);
  // The return type is a pair of its VARTYPE and 0.
  f["rettype"] = py::make_tuple(fd->elemdescFunc.tdesc.vt, 0);
  f["oVft"] = fd->oVft;
  f["wFuncFlags"] = fd->wFuncFlags;
  info_->ReleaseFuncDesc(fd);
  return record("FUNCDESC", f);
}

py::list TypeInfo::idsOfNames(py::args given) const {
  std::vector<std::u16string> wide;
  // All texts are converted before any pointer into them is taken, since growing the vector could
  // move their buffers.
  for (py::handle n : given) wide.push_back(fromPython(n));
  std::vector<LPOLESTR> names;
  for (auto& w : wide) names.push_back(w.data());
  // Each id starts as DISPID_UNKNOWN until GetIDsOfNames fills it in.
  std::vector<MEMBERID> ids(names.size(), DISPID_UNKNOWN);
  HRESULT hr = info_->GetIDsOfNames(names.data(), static_cast<UINT>(names.size()), ids.data());
  if (FAILED(hr)) raiseComError(hr, nullptr, "GetIDsOfNames");
  py::list out;
  for (MEMBERID id : ids) out.append(id);
  return out;
}

std::string TypeInfo::repr() const {
  Bstr name;
  // The name is read with DISPID_UNKNOWN, which asks for the interface's own name.
  info_->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr);
  return "<pendrel.TypeInfo " + text::toUtf8(name.view()) + ">";
}

void TypeInfo::bind(py::module_& m) {
  py::class_<TypeInfo>(m, "TypeInfo", "An interface's type description (members as pywin32's PyITypeInfo).")
      .def("GetTypeAttr", &TypeInfo::typeAttr)
      .def("GetDocumentation", &TypeInfo::documentation, py::arg("memid"))
      .def("GetNames", &TypeInfo::names, py::arg("memid"))
      .def("GetFuncDesc", &TypeInfo::funcDesc, py::arg("index"))
      .def("GetIDsOfNames", &TypeInfo::idsOfNames)
      .def("__repr__", &TypeInfo::repr);
}

}  // namespace pendrel::python
