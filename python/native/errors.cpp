/*
 * Turns failing statuses into pendrel's Python exception classes and keeps, per thread, the first
 * message a Python callback raised during a call. Each raising function builds the exception by
 * importing the pendrel module and calling the named class with status, description, source, help
 * file and context, then throws pybind11's error_already_set. raiseComError fills those fields
 * from the exception record, else the thread's error record, else the given context and the status
 * text, then appends and clears the remembered callback message.
 */
#include "errors.h"

#include "base/errors.h"
#include "pendrel/com_util.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {
thread_local std::string tCallbackError;
}

void rememberCallbackError(const std::string& message) {
  // Only the first message of a call is kept; later ones are dropped until raiseComError or
  // forgetCallbackError clears it.
  if (tCallbackError.empty()) tCallbackError = message;
}
void forgetCallbackError() { tCallbackError.clear(); }

namespace {

[[noreturn]] void raise(const char* errorClass, HRESULT status, const std::string& description,
                        const std::string& source, const std::string& helpFile, unsigned long context) {
  py::object error = py::module_::import("pendrel").attr(errorClass)(static_cast<int32_t>(status), description, source,
                                                                      helpFile, context);
  PyErr_SetObject(error.get_type().ptr(), error.ptr());
  throw py::error_already_set();
}

}  // namespace

void raiseDescribed(HRESULT hr, const std::string& description) { raise("ComError", hr, description, "", "", 0); }

void raiseAttributeError(HRESULT hr, const std::string& description) {
  raise("ComAttributeError", hr, description, "", "", 0);
}

void raiseComError(HRESULT hr, EXCEPINFO* excep, const std::string& what) {
  std::string description, source, helpFile;
  unsigned long context = 0;
  HRESULT status = hr;
  if (hr == DISP_E_EXCEPTION && excep) {
    status = excep->scode ? excep->scode : hr;
    description = text::utf8Of(excep->bstrDescription);
    source = text::utf8Of(excep->bstrSource);
    helpFile = text::utf8Of(excep->bstrHelpFile);
    context = excep->dwHelpContext;
    // The record's strings are freed here and the record is zeroed, so it holds no freed pointers
    // once this returns.
    SysFreeString(excep->bstrDescription);
    SysFreeString(excep->bstrSource);
    SysFreeString(excep->bstrHelpFile);
    *excep = EXCEPINFO{};
  }
  if (auto record = takeErrorRecord(); record && description.empty()) {
    description = text::toUtf8(record->description);
    source = text::toUtf8(record->source);
    helpFile = text::toUtf8(record->helpFile);
    context = record->helpContext;
  }
  // With context "Name" this gives "Name: " followed by the status text.
  if (description.empty()) description = what.empty() ? statusText(status) : what + ": " + statusText(status);
  if (!tCallbackError.empty()) {
    description += (description.empty() ? "" : "\n") + std::string("callback raised ") + tCallbackError;
    tCallbackError.clear();
  }
  raise("ComError", status, description, source, helpFile, context);
}

}  // namespace pendrel::python
