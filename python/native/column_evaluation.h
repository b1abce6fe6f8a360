// pendrel.evaluate's native part: one equation over columns of doubles through the Arithmetic
// object's IArithmeticColumns, without the interpreter lock.
#pragma once

#include <pybind11/pybind11.h>

namespace pendrel::python {

void bindColumnEvaluation(pybind11::module_& m);

}  // namespace pendrel::python
