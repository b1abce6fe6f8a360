// Failing statuses as pendrel.ComError, and what a Python callback raised during a call.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "pendrel/com.h"

namespace pendrel::python {

// Raises pendrel.ComError with the exception record (when the status is DISP_E_EXCEPTION) or
// the thread's error record; a message a callback left is added to the description.
[[noreturn]] void raiseComError(HRESULT hr, EXCEPINFO* excep = nullptr);

// A Python exception inside a host callback is remembered here for the call in progress.
void rememberCallbackError(const std::string& message);
void forgetCallbackError();

}  // namespace pendrel::python
