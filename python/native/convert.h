// Values between Python and VARIANTs: None, bool, int (32- and 64-bit), float, str, datetime,
// lists and tuples (one-dimensional arrays), objects (further late-bound objects) and host
// callback objects.
#pragma once

#include <pybind11/pybind11.h>

#include "pendrel/com_util.h"

namespace pendrel::python {

// Fills an empty VARIANT; raises TypeError for a value with no VARIANT form.
void toVariant(pybind11::handle value, VARIANT& out);
pybind11::object fromVariant(const VARIANT& v);

}  // namespace pendrel::python
