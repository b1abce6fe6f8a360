/*
 * Converts values between Python objects and VARIANTs in both directions. toVariant tests the
 * Python value's type in a fixed order and picks the first VARIANT form that fits. Lists and
 * tuples recurse into zero-based arrays of VARIANTs, and objects carrying `varianttype` go to
 * typedToVariant. fromVariant follows by-reference VARIANTs to their value, turns every array into
 * a list, and turns objects back into the Python object behind a PythonHost or into a
 * DispatchObject. Both directions pass a depth counter to checkNesting, so a list that contains
 * itself stops at kMaxNesting.
 */
#include "convert.h"

#include <pybind11/stl.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "callback_host.h"
#include "dispatch_object.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {

// DATE is days since 1899-12-30.
py::object dateToPython(double date) {
  // Fractional days become a timedelta, so a DATE of 1.5 gives 1899-12-31 12:00.
  py::module_ dt = py::module_::import("datetime");
  py::object epoch = dt.attr("datetime")(1899, 12, 30);
  return epoch + dt.attr("timedelta")(py::arg("days") = date);
}

// A plain date is first combined with midnight; the result is total seconds over 86400, so
// 1900-01-01 12:00 gives 2.5.
double dateFromPython(py::handle value) {
  py::module_ dt = py::module_::import("datetime");
  py::object v = py::reinterpret_borrow<py::object>(value);
  if (!py::isinstance(v, dt.attr("datetime"))) v = dt.attr("datetime").attr("combine")(v, dt.attr("time")());
  py::object delta = v - dt.attr("datetime")(1899, 12, 30);
  return delta.attr("total_seconds")().cast<double>() / 86400.0;
}

// Callers pass depth + 1 for each list level, so the outermost list checks 1 and the 65th nested
// level raises.
void checkNesting(int depth) {
  if (depth > kMaxNesting)
    throw py::value_error("lists nested more than " + std::to_string(kMaxNesting) +
                          " deep cannot be passed (does a list contain itself?)");
}

// A value that says its type (pendrel.Variant, pywin32's VARIANT): `value` converted as usual,
// then changed to `varianttype`; VT_ARRAY | type makes an array of that element type. A
// reference (VT_BYREF) passes its value: out parameters come back on their own.
void typedToVariant(py::handle typed, VARIANT& out, int depth) {
  // VT_BYREF is masked off, so a reference type is handled exactly like its plain type.
  const VARTYPE vt = static_cast<VARTYPE>(typed.attr("varianttype").cast<int>() & ~VT_BYREF);
  const py::object value = typed.attr("value");
  const VARTYPE element = vt & VT_TYPEMASK;
  // A VT_VARIANT target or an already matching type is left as is. Otherwise the converted value
  // is moved into `v` by a bitwise copy, and `copy.vt` is reset so the Variant destructor does not
  // free what `v` now owns.
  auto changed = [&](VARIANT& v, VARTYPE to) {
    if (to == VT_VARIANT || v.vt == to) return;
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &v, 0, to)))
      throw py::type_error("cannot pass " + std::string(py::repr(value)) + " as variant type " + std::to_string(to));
    VariantClear(&v);
    v = copy;
    copy.vt = VT_EMPTY;
  };
  // A scalar is converted as usual and then coerced, so value 3 with VT_R8 goes VT_I4 first and
  // then becomes VT_R8 3.0.
  if (!(vt & VT_ARRAY)) {
    toVariant(value, out, depth);
    changed(out, vt);
    return;
  }
  if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value))
    throw py::type_error("an array variant type needs a list or a tuple");
  // The typed array counts as one nesting level, like a plain list.
  checkNesting(depth + 1);
  const py::sequence seq = py::reinterpret_borrow<py::sequence>(value);
  SAFEARRAY* sa = SafeArrayCreateVector(element, 0, static_cast<ULONG>(seq.size()));
  if (!sa) throw py::type_error("no array of variant type " + std::to_string(element) + " can be made");
  try {
    for (LONG i = 0; i < static_cast<LONG>(seq.size()); ++i) {
      Variant item;
      toVariant(seq[static_cast<std::size_t>(i)], item, depth + 1);
      changed(item, element);
      // A text or an object is given as itself, anything else by its address.
      void* data = element == VT_VARIANT                              ? static_cast<void*>(&item)
                   : element == VT_BSTR                               ? static_cast<void*>(item.bstrVal)
                   : element == VT_UNKNOWN || element == VT_DISPATCH ? static_cast<void*>(item.punkVal)
                                                                      : static_cast<void*>(&item.llVal);
      // SafeArrayPutElement copies the element it is given, so `item` can be cleared at the end of
      // each pass.
      if (FAILED(SafeArrayPutElement(sa, &i, data))) throw py::type_error("cannot fill the array");
    }
  } catch (...) {
    SafeArrayDestroy(sa);
    throw;
  }
  out.vt = VT_ARRAY | element;
  out.parray = sa;
}

}  // namespace

py::str toPython(std::u16string_view text) {
  // An order of -1 reads little-endian and 1 reads big-endian, matching how char16_t is laid out
  // on this host.
  int order = std::endian::native == std::endian::little ? -1 : 1;
  PyObject* s = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                                      static_cast<Py_ssize_t>(text.size() * sizeof(char16_t)), "surrogatepass", &order);
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

std::u16string fromPython(py::handle text) {
  if (!py::isinstance<py::str>(text)) throw py::type_error("a text (str) is needed");
  const char* codec = std::endian::native == std::endian::little ? "utf-16-le" : "utf-16-be";
  PyObject* b = PyUnicode_AsEncodedString(text.ptr(), codec, "surrogatepass");
  if (!b) throw py::error_already_set();
  py::bytes bytes = py::reinterpret_steal<py::bytes>(b);
  // The explicit -le/-be codec writes no byte-order mark, so the byte count halved is exactly the
  // number of code units.
  std::u16string out(static_cast<std::size_t>(PyBytes_GET_SIZE(b)) / sizeof(char16_t), u'\0');
  std::memcpy(out.data(), PyBytes_AS_STRING(b), out.size() * sizeof(char16_t));
  return out;
}

void toVariant(py::handle value, VARIANT& out, int depth) {
  // VariantInit comes first, so None leaves VT_EMPTY.
  VariantInit(&out);
  py::module_ dt = py::module_::import("datetime");
  if (value.is_none()) return;
  // bool is tested before int because a Python bool is an int; otherwise True would go as VT_I4 1.
  if (py::isinstance<py::bool_>(value)) {
    out.vt = VT_BOOL;
    out.boolVal = value.cast<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (py::isinstance<py::int_>(value)) {
    long long v;
    try {
      v = value.cast<long long>();
    } catch (const py::cast_error&) {
      throw py::type_error("integer too large for a 64-bit value");
    }
    // For example, 2147483647 goes as VT_I4, while 2147483648 goes as VT_I8.
    if (v >= INT32_MIN && v <= INT32_MAX) {
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(v);
    } else {
      out.vt = VT_I8;
      out.llVal = v;
    }
  } else if (py::isinstance<py::float_>(value)) {
    out.vt = VT_R8;
    out.dblVal = value.cast<double>();
  } else if (py::isinstance<py::str>(value)) {
    out.vt = VT_BSTR;
    std::u16string wide = fromPython(value);
    out.bstrVal = text::allocBstr(wide);
    if (!out.bstrVal && !wide.empty()) throw std::bad_alloc();
  } else if (py::isinstance(value, dt.attr("datetime")) || py::isinstance(value, dt.attr("date"))) {
    out.vt = VT_DATE;
    out.date = dateFromPython(value);
  } else if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    checkNesting(depth + 1);
    py::sequence seq = py::reinterpret_borrow<py::sequence>(value);
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(seq.size()));
    if (!sa) throw std::bad_alloc();
    for (LONG i = 0; i < static_cast<LONG>(seq.size()); ++i) {
      Variant item;
      try {
        toVariant(seq[static_cast<std::size_t>(i)], item, depth + 1);
      } catch (...) {
        SafeArrayDestroy(sa);
        throw;
      }
      SafeArrayPutElement(sa, &i, &item);
    }
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = sa;
  } else if (py::isinstance<DispatchObject>(value)) {
    IDispatch* d = value.cast<DispatchObject&>().dispatch();
    d->AddRef();
    out.vt = VT_DISPATCH;
    out.pdispVal = d;
  } else if (py::hasattr(value, "varianttype") && py::hasattr(value, "value")) {
    typedToVariant(value, out, depth);
  } else if (py::hasattr(value, "_com_interfaces_")) {
    out.vt = VT_UNKNOWN;
    out.punkVal = PythonHost::create(value);  // one reference, owned by the VARIANT
  } else {
    throw py::type_error("cannot pass a " + std::string(py::str(value.get_type().attr("__name__"))) +
                         " to a Pendrel02 object");
  }
}

py::object fromVariant(const VARIANT& in, int depth) {
  const VARIANT* v = &in;
  while (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  if (v->vt & VT_ARRAY) {
    checkNesting(depth + 1);
    py::list out;
    // Every array becomes a list whatever its element type, with each element converted one level
    // deeper.
    for (const Variant& item : arrayElements(*v)) out.append(fromVariant(item, depth + 1));
    return out;
  }
  switch (v->vt) {
    case VT_EMPTY: case VT_NULL: return py::none();
    // Any nonzero value counts as true, including VARIANT_TRUE, which is -1.
    case VT_BOOL: return py::bool_(v->boolVal != 0);
    case VT_I2: return py::int_(v->iVal);
    case VT_I4: case VT_INT: return py::int_(v->lVal);
    case VT_I8: return py::int_(v->llVal);
    case VT_UI1: return py::int_(v->bVal);
    case VT_UI4: return py::int_(v->ulVal);
    case VT_R4: return py::float_(v->fltVal);
    case VT_R8: return py::float_(v->dblVal);
    case VT_DATE: return dateToPython(v->date);
    case VT_BSTR: return toPython(text::view(v->bstrVal));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      if (!v->punkVal) return py::none();
      // A host made by PythonHost gives back its own Python object, so a callback passed out comes
      // back unchanged.
      if (py::object host = PythonHost::pythonObjectOf(v->punkVal)) return host;
      ComPtr<IDispatch> d;
      if (FAILED(v->punkVal->QueryInterface(IID_IDispatch, d.putVoid())) || !d)
        throw py::type_error("the object returned has no late-bound interface");
      return py::cast(DispatchObject(d));
    }
    default: {
      // Other types, such as VT_UI2 or VT_CY, become a float when VariantChangeType can make a
      // double of them; otherwise a TypeError is raised.
      Variant converted;
      if (SUCCEEDED(VariantChangeType(&converted, v, 0, VT_R8))) return py::float_(converted.dblVal);
      throw py::type_error("a value of type " + std::to_string(v->vt) + " has no Python form");
    }
  }
}

}  // namespace pendrel::python
