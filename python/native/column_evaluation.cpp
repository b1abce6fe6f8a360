#include "column_evaluation.h"

#include <string>
#include <vector>

#include "errors.h"
#include "registry_folder.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {

namespace {

// A one-dimensional buffer of native doubles, read in place; `writable` for the results.
const double* doublesOf(const py::buffer_info& info, const std::string& name, bool writable) {
  if (info.ndim != 1 || info.itemsize != sizeof(double) || (info.format != "d" && info.format != "<d" && info.format != "=d"))
    throw py::type_error("column '" + name + "' is not one-dimensional float64");
  if (info.shape[0] > 1 && info.strides[0] != static_cast<py::ssize_t>(sizeof(double)))
    throw py::type_error("column '" + name + "' is not contiguous");
  if (writable && info.readonly) throw py::type_error("the results buffer is read-only");
  return static_cast<const double*>(info.ptr);
}

// Evaluates `equation` for every row; `columns` maps names to buffers of float64 of `out`'s
// length. Raises ComError, with `row` set to the failing row when a row stopped the call.
// Returns the first failing row (with nan_for_failures), or -1.
int32_t evaluateColumns(const std::string& equation, const py::dict& columns, py::buffer out, bool nanForFailures,
                        int32_t threads) {
  const py::buffer_info results = out.request(true);
  doublesOf(results, "results", true);
  if (results.shape[0] > INT32_MAX) throw py::value_error("at most 2147483647 rows are evaluated in one call");
  const auto rows = static_cast<int32_t>(results.shape[0]);
  std::string names;
  std::vector<py::buffer_info> held;  // keeps each buffer exported for the length of the call
  std::vector<const double*> addresses;
  for (const auto& [key, value] : columns) {
    const std::string name = py::str(key);
    if (name.find_first_of(" \t\r\n") != std::string::npos || name.empty())
      throw py::value_error("'" + name + "' is not a name an equation can use");
    held.push_back(py::reinterpret_borrow<py::buffer>(value).request());
    addresses.push_back(doublesOf(held.back(), name, false));
    if (held.back().shape[0] != rows) throw py::value_error("column '" + name + "' is not as long as the others");
    names += (names.empty() ? "" : " ") + name;
  }
  checkRegistryFolder("no class 'OruPendrel.Arithmetic' is registered");
  const Bstr equationText(text::fromUtf8(equation));
  const Bstr nameList(text::fromUtf8(names));
  int32_t failedRow = -1;
  HRESULT hr;
  {
    py::gil_scoped_release released;  // the object is this call's own: no other thread reaches it
    ComPtr<IArithmetic> object;
    ComPtr<IArithmeticColumns> bulk;
    hr = CoCreateInstance(CLSID_Arithmetic, nullptr, CLSCTX_INPROC_SERVER, IID_IArithmetic, object.putVoid());
    if (SUCCEEDED(hr)) hr = object->put_Equation(equationText.get());
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IArithmeticColumns, bulk.putVoid());
    if (SUCCEEDED(hr)) {
      hr = bulk->EvaluateColumns(nameList.get(), reinterpret_cast<intptr_t>(addresses.data()), rows,
                                 reinterpret_cast<intptr_t>(results.ptr), nanForFailures ? 1 : 0, threads,
                                 reinterpret_cast<intptr_t>(&failedRow));
    }
  }
  if (FAILED(hr)) {
    try {
      raiseComError(hr);
    } catch (py::error_already_set& e) {
      if (failedRow >= 0) e.value().attr("row") = failedRow;
      throw;
    }
  }
  return failedRow;
}

}  // namespace

void bindColumnEvaluation(py::module_& m) {
  m.def("_evaluate_columns", &evaluateColumns, py::arg("equation"), py::arg("columns"), py::arg("out"),
        py::arg("nan_for_failures"), py::arg("threads"),
        "Evaluates the equation into `out` for every row of `columns` (name: float64 buffer); see pendrel.evaluate.");
}

}  // namespace pendrel::python
