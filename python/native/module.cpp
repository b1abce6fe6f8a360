// The pendrel._native extension: object creation, the late-bound object type, a second
// interface of an object, and the type library's enumerations.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>

#include "column_evaluation.h"
#include "convert.h"
#include "dispatch_object.h"
#include "errors.h"
#include "library_description.h"
#include "registry_folder.h"
#include "type_info.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/text.h"

namespace py = pybind11;
using namespace pendrel;
using pendrel::python::DispatchObject;

namespace {

// The class a ProgID or braced CLSID names, looked up without the interpreter lock (the
// registry may wait for another process's write).
CLSID classOf(const std::string& progIdOrClsid) {
  if (progIdOrClsid.find('\0') != std::string::npos) throw py::value_error("a ProgID cannot hold a NUL character");
  const std::string unregistered = "no class '" + progIdOrClsid + "' is registered";
  python::checkRegistryFolder(unregistered);
  CLSID clsid{};
  std::u16string wide = text::fromUtf8(progIdOrClsid);
  HRESULT hr;
  {
    py::gil_scoped_release released;
    hr = progIdOrClsid.starts_with("{") ? CLSIDFromString(wide.c_str(), &clsid) : CLSIDFromProgID(wide.c_str(), &clsid);
  }
  if (FAILED(hr)) python::raiseComError(hr, nullptr, unregistered);
  return clsid;
}

DispatchObject dispatchFor(const std::string& progIdOrClsid) {
  const CLSID clsid = classOf(progIdOrClsid);
  ComPtr<IDispatch> object;
  HRESULT hr;
  {
    // Making an object loads its module and runs its start-up; other threads go on meanwhile.
    py::gil_scoped_release released;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
  }
  if (FAILED(hr)) python::raiseComError(hr, nullptr, "cannot create " + progIdOrClsid);
  return DispatchObject(object);
}

// The enumeration constants of the registered type library, by name.
std::map<std::string, int32_t> loadConstants() {
  python::checkRegistryFolder("the type library's enumerations");
  ComPtr<ITypeLib> lib;
  HRESULT hr = LoadRegTypeLib(LIBID_OruPendrel, 1, 0, 0, lib.put());
  if (FAILED(hr)) python::raiseComError(hr);
  std::map<std::string, int32_t> out;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    TYPEKIND kind;
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_ENUM || FAILED(lib->GetTypeInfo(i, info.put())))
      continue;
    VARDESC* vd = nullptr;
    for (UINT v = 0; info->GetVarDesc(v, &vd) == S_OK; ++v) {
      Bstr name;
      info->GetDocumentation(vd->memid, name.put(), nullptr, nullptr, nullptr);
      out[text::toUtf8(name.view())] = vd->lpvarValue->lVal;
      info->ReleaseVarDesc(vd);
    }
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "Native part of the pendrel package";
  py::class_<DispatchObject>(m, "DispatchObject")
      .def("__getattr__", &DispatchObject::getAttr)
      .def("__setattr__", &DispatchObject::setAttr)
      .def("__dir__", &DispatchObject::memberNames)
      .def("__repr__", &DispatchObject::repr)
      .def("__eq__", [](const DispatchObject& a, py::object b) -> py::object {
        if (!py::isinstance<DispatchObject>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(a.identity() == b.cast<const DispatchObject&>().identity());
      })
      .def("__hash__", [](const DispatchObject& a) { return std::hash<uintptr_t>()(a.identity()); })
      // pywin32's PyIDispatch methods that scripts call on `_oleobj_`; no member of the type
      // library is named so.
      .def("GetTypeInfo", [](const DispatchObject& o) {
        if (!o.typeInfo()) python::raiseDescribed(DISP_E_BADINDEX, "the object has no type description");
        return python::TypeInfo(ComPtr<ITypeInfo>(o.typeInfo()));
      }, "The type description of the interface calls go through.")
      .def("QueryInterface", [](const DispatchObject& o, py::handle iid) { return o.queryInterface(py::str(iid)); },
           py::arg("iid"), "Another interface of the object, by braced IID (or name).");
  python::TypeInfo::bind(m);
  m.def("CLSIDFromProgID", [](const std::string& progId) { return guidToString(classOf(progId)); },
        py::arg("prog_id"), "The braced class identifier registered for a ProgID.");
  m.def("Dispatch", &dispatchFor, py::arg("prog_id_or_clsid"),
        "Creates an object by ProgID or {CLSID} and gives it late-bound.");
  m.def("QueryInterface", [](const DispatchObject& o, const std::string& name) { return o.queryInterface(name); },
        py::arg("object"), py::arg("interface"),
        "Another interface of the object, by name (\"ILocale\") or braced IID, called through its own type "
        "description; ComError (E_NOINTERFACE) when the object lacks it.");
  m.def("_describe_library", &python::describeLibrary, py::arg("libid"), py::arg("module") = "",
        "The types of a registered type library (or of the one in a module file), for makepy.");
  m.def("load_constants", &loadConstants);
  python::bindColumnEvaluation(m);
  // Converts a value to a VARIANT and back, so the conversions can be tested on their own.
  m.def("_variant_roundtrip", [](py::handle value) {
    Variant v;
    python::toVariant(value, v);
    return py::make_tuple(static_cast<int>(v.vt), python::fromVariant(v));
  });
}
