/*
 * Wraps a Python object as a COM callback that answers several arithmetic callback interfaces,
 * chosen from the names or GUID strings in the object's _com_interfaces_ attribute. QueryInterface
 * hands out the matching interface views; each call takes the interpreter lock and forwards to the
 * Python method Check or Value, then turns the answer into the interface's out parameters.
 * Callbacks returning VARIANT_BOOL turn a Python exception into false and pass its text to
 * rememberCallbackError, while those returning HRESULT turn it into E_FAIL with an error record. A
 * private interface identifier lets pythonObjectOf recover the Python object behind a pointer.
 */
#include "callback_host.h"

#include "convert.h"
#include "errors.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {

struct Named {
  const char* name;
  GUID iid;
};
// Names accepted in _com_interfaces_ besides GUID strings; a matching name sets the identifier
// even if the text also parsed as a GUID.
const Named kInterfaces[] = {
    {"IArithmeticCheckCallback", IID_IArithmeticCheckCallback},
    {"IArithmeticValueCallBack", IID_IArithmeticValueCallBack},
    {"IArithmeticArrayCallback", IID_IArithmeticArrayCallback},
    {"IArithmeticVariantCallBack", IID_IArithmeticVariantCallBack},
    {"IArithmeticExCallback", IID_IArithmeticExCallback},
};

// The message of the Python exception being handled, as "Type: message".
std::string describe(const py::error_already_set& e) {
  // Uses the exception type's __name__, so ValueError("x") is described as "ValueError: x".
  std::string type = py::str(e.type().attr("__name__"));
  return type + ": " + std::string(py::str(e.value()));
}

// Runs a callback that answers true or false; an exception answers false and is remembered for
// the call in progress.
template <class F>
VARIANT_BOOL answering(F&& f) {
  // Python objects may be touched only with the interpreter lock; pybind11's gil_scoped_acquire
  // also works when the thread already holds it.
  py::gil_scoped_acquire gil;
  try {
    return f();
  } catch (py::error_already_set& e) {
    rememberCallbackError(describe(e));
  } catch (const std::exception& e) {
    rememberCallbackError(e.what());
  }
  // Reached only after an exception, so a failed callback always answers false.
  return VARIANT_FALSE;
}

std::string typeNameOf(py::handle value) { return py::str(value.get_type().attr("__name__")); }

// What a callback answered, read as the type its interface needs; anything else fails the
// call with a message that says which callback answered what.
double expectFloat(py::handle value, const char* callback) {
  // Accepts int as well as float, so a callback may answer 3 for 3.0; bool passes too, being a
  // subclass of int.
  if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value))
    throw py::type_error(std::string("callback ") + callback + " returned " + typeNameOf(value) + ", expected float");
  return value.cast<double>();
}

int32_t expectInt(py::handle value, const char* callback) {
  // Rejects anything but int and any value outside signed 32 bits, so the narrowing cast below
  // cannot wrap.
  if (!py::isinstance<py::int_>(value))
    throw py::type_error(std::string("callback ") + callback + " returned " + typeNameOf(value) +
                         " as its check data, expected int");
  long long v = value.cast<long long>();
  if (v < INT32_MIN || v > INT32_MAX)
    throw py::value_error(std::string("callback ") + callback + " returned check data outside 32 bits");
  return static_cast<int32_t>(v);
}

// Answered only by hosts made here: how an interface pointer leads back to its Python object.
constexpr GUID IID_PythonHost{0x5C0E6B51, 0x0E1A, 0x4A36, {0x9A, 0x41, 0x2D, 0x7F, 0x4B, 0x11, 0x6C, 0x02}};

}  // namespace

// Returns an empty object for null or foreign pointers; for a host made here, the Python reference
// is copied out before Release undoes the AddRef done by QueryInterface.
py::object PythonHost::pythonObjectOf(IUnknown* unknown) {
  void* host = nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(IID_PythonHost, &host)) || !host) return py::object();
  // QueryInterface produced this pointer as the IArithmeticValueCallBack view, so it is cast back
  // through that base to reach the host.
  auto* self = static_cast<PythonHost*>(static_cast<IArithmeticValueCallBack*>(host));
  py::object object = self->object_;
  self->Release();
  return object;
}

IUnknown* PythonHost::create(py::handle object) {
  // Returns the host through its IArithmeticValueCallBack base, the same view QueryInterface gives
  // for IUnknown, so both pointers agree as identity.
  return static_cast<IArithmeticValueCallBack*>(new PythonHost(object));
}

// Reads _com_interfaces_ once; an entry that is neither a GUID string nor a known name throws
// value_error from the constructor, so no host is made.
PythonHost::PythonHost(py::handle object) : object_(py::reinterpret_borrow<py::object>(object)) {
  for (py::handle item : object.attr("_com_interfaces_")) {
    std::string name = py::str(item);
    GUID iid;
    bool found = guidFromString(name, iid);
    for (const Named& n : kInterfaces)
      if (name == n.name) iid = n.iid, found = true;
    if (!found) throw py::value_error("unknown interface in _com_interfaces_: " + name);
    interfaces_.push_back(iid);
  }
}

PythonHost::~PythonHost() {
  // Dropping the Python reference needs the interpreter lock, and the final Release may come on a
  // thread that does not hold it.
  py::gil_scoped_acquire gil;
  object_ = py::object();
}

bool PythonHost::offers(const GUID& iid) const {
  for (const GUID& g : interfaces_)
    if (g == iid) return true;
  return false;
}

HRESULT PythonHost::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Any of the three value-callback interfaces implies IArithmeticCheckCallback, answered through
  // the IArithmeticValueCallBack view; IDispatch is answered only when IArithmeticExCallback is
  // offered.
  const bool arithmetic = offers(IID_IArithmeticValueCallBack) || offers(IID_IArithmeticArrayCallback) ||
                          offers(IID_IArithmeticVariantCallBack);
  if (riid == IID_IUnknown || riid == IID_PythonHost) *ppv = static_cast<IArithmeticValueCallBack*>(this);
  else if (riid == IID_IArithmeticCheckCallback && (arithmetic || offers(riid))) *ppv = static_cast<IArithmeticValueCallBack*>(this);
  else if (riid == IID_IArithmeticValueCallBack && offers(riid)) *ppv = static_cast<IArithmeticValueCallBack*>(this);
  else if (riid == IID_IArithmeticArrayCallback && offers(riid)) *ppv = static_cast<IArithmeticArrayCallback*>(this);
  else if (riid == IID_IArithmeticVariantCallBack && offers(riid)) *ppv = static_cast<IArithmeticVariantCallBack*>(this);
  else if ((riid == IID_IArithmeticExCallback || riid == IID_IDispatch) && offers(IID_IArithmeticExCallback))
    *ppv = static_cast<IArithmeticExCallback*>(this);
  // Each successful query adds a reference the caller must Release.
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG PythonHost::AddRef() { return ++refs_; }

// The count is read into n before a possible delete, so returning it never touches freed memory.
ULONG PythonHost::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

VARIANT_BOOL PythonHost::Check(int32_t CallBackData, BSTR Name, SHORT NoParams, int32_t* CheckData) {
  return answering([&]() -> VARIANT_BOOL {
    // Python's Check answers a truth value or a tuple (ok, checkData); check data is written only
    // when the caller gave a place and the tuple has a second item.
    py::object answer = object_.attr("Check")(CallBackData, toPython(text::view(Name)), NoParams);
    if (py::isinstance<py::tuple>(answer)) {
      py::tuple t = answer;
      if (CheckData && t.size() > 1) *CheckData = expectInt(t[1], "Check");
      // An empty tuple answers false.
      return t.size() > 0 && py::bool_(t[0]) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return py::bool_(answer) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// A callback answers a number, (ok, number), or None / False for "not answered".
VARIANT_BOOL PythonHost::numericValue(py::object answer, double* result) {
  // None, False or (False, x) leave result untouched and answer false; a tuple of any length but
  // two throws.
  if (answer.is_none()) return VARIANT_FALSE;
  if (py::isinstance<py::tuple>(answer)) {
    py::tuple t = answer;
    if (t.size() != 2) throw py::value_error("a callback answers a number or (ok, number)");
    if (!py::bool_(t[0])) return VARIANT_FALSE;
    answer = t[1];
  } else if (py::isinstance<py::bool_>(answer) && !answer.cast<bool>()) {
    return VARIANT_FALSE;
  }
  if (result) *result = expectFloat(answer, "Value");
  return VARIANT_TRUE;
}

VARIANT_BOOL PythonHost::Value(int32_t CallBackData, int32_t CheckData, double* FunctionResult) {
  return answering([&] { return numericValue(object_.attr("Value")(CallBackData, CheckData), FunctionResult); });
}

VARIANT_BOOL PythonHost::Value(int32_t CallBackData, int32_t CheckData, int32_t NoParam, intptr_t Params,
                               double* FunctionResult) {
  return answering([&] {
    // Params is read as the address of a double array; at most 11 values are copied to Python even
    // when NoParam is larger, while NoParam itself is passed unchanged.
    const auto* values = reinterpret_cast<const double*>(Params);
    py::list params;
    for (int32_t i = 0; i < NoParam && i < 11; ++i) params.append(values[i]);
    return numericValue(object_.attr("Value")(CallBackData, CheckData, NoParam, params), FunctionResult);
  });
}

VARIANT_BOOL PythonHost::Value(int32_t CallBackData, int32_t CheckData, int32_t NoParam, VARIANT Params,
                               double* FunctionResult) {
  return answering(
      [&] { return numericValue(object_.attr("Value")(CallBackData, CheckData, NoParam, fromVariant(Params)), FunctionResult); });
}

// IDispatch here offers no type information, no names and no invokable members, so late-bound
// callers cannot reach the callbacks through it.
HRESULT PythonHost::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT PythonHost::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}
HRESULT PythonHost::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }
HRESULT PythonHost::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

namespace {

// A failing status with the Python exception's message as the error record.
HRESULT failWith(const std::string& message) {
  // The record is set on the thread only when CreateErrorInfo succeeds; the status is E_FAIL
  // either way.
  ComPtr<ICreateErrorInfo> record;
  if (SUCCEEDED(CreateErrorInfo(record.put()))) {
    // The message goes from UTF-8 to UTF-16 for the record, with "Python" as its source.
    std::u16string text = text::fromUtf8(message), source = u"Python";
    record->SetDescription(text.data());
    record->SetSource(source.data());
    if (auto info = record.as<IErrorInfo>()) SetErrorInfo(0, info.get());
  }
  return E_FAIL;
}

}  // namespace

namespace {

// Runs a callback that reports through its status; an exception becomes a failing status with
// the exception's text as the error record.
template <class F>
HRESULT reporting(F&& f) {
  py::gil_scoped_acquire gil;
  try {
    f();
    return S_OK;
  } catch (py::error_already_set& e) {
    return failWith(describe(e));
  } catch (const std::exception& e) {
    return failWith(e.what());
  }
}

// An answer is (ok, value) or a plain value; a plain value means `plainMeansOk` ? (true, it)
// : (bool(it), nothing).
void deliver(py::object answer, bool plainMeansOk, VARIANT* out, VARIANT_BOOL* ok) {
  // For Value, answering 5 gives ok and 5; for Check, 5 gives ok with None as data; in both,
  // (False, 7) gives not ok and 7.
  bool accepted = true;
  py::object value = py::none();
  if (py::isinstance<py::tuple>(answer)) {
    py::tuple t = answer;
    accepted = t.size() > 0 && py::bool_(t[0]);
    if (t.size() > 1) value = t[1];
  } else if (plainMeansOk) {
    value = answer;
  } else {
    accepted = py::bool_(answer);
  }
  if (out) {
    // The old contents of the out variant are released before the answer overwrites it.
    VariantClear(out);
    toVariant(value, *out);
  }
  if (ok) *ok = accepted ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

HRESULT PythonHost::Value(VARIANT CallBackData, VARIANT CheckData, VARIANT Params, VARIANT* FunctionResult,
                          VARIANT_BOOL* Value) {
  return reporting([&] {
    // A plain answer here counts as an accepted value.
    deliver(object_.attr("Value")(fromVariant(CallBackData), fromVariant(CheckData), fromVariant(Params)), true,
            FunctionResult, Value);
  });
}

HRESULT PythonHost::Check(VARIANT CallBackData, BSTR Name, SHORT NoParams, VARIANT* CheckData, VARIANT_BOOL* Value) {
  return reporting([&] {
    // A plain answer here is only the verdict, so CheckData receives None converted.
    deliver(object_.attr("Check")(fromVariant(CallBackData), toPython(text::view(Name)), NoParams), false, CheckData, Value);
  });
}

}  // namespace pendrel::python
