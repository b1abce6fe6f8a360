// Failing statuses as pendrel.ComError, and what a Python callback raised during a call.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "pendrel/com.h"

namespace pendrel::python {

// Raises pendrel.ComError with the exception record (when the status is DISP_E_EXCEPTION) or
// the thread's error record; a message a callback left is added to the description. A failure
// of the dispatch layer itself has no record: its description is `context` (what was being
// done, naming the member and parameter) and the status's text.
[[noreturn]] void raiseComError(HRESULT hr, EXCEPINFO* excep = nullptr, const std::string& context = {});
// pendrel.ComError with this description and no record (a failure found before any call).
[[noreturn]] void raiseDescribed(HRESULT hr, const std::string& description);
// The same as pendrel.ComAttributeError, a ComError that is also an AttributeError (a member
// that does not exist, or cannot be read or written as asked).
[[noreturn]] void raiseAttributeError(HRESULT hr, const std::string& description);

// A Python exception inside a host callback is remembered here for the call in progress.
void rememberCallbackError(const std::string& message);
void forgetCallbackError();

}  // namespace pendrel::python
