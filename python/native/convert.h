// Values between Python and VARIANTs: None, bool, int (32- and 64-bit), float, str, datetime,
// lists and tuples (one-dimensional arrays), objects (further late-bound objects) and host
// callback objects.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "pendrel/com_util.h"

namespace pendrel::python {

// Texts cross code unit for code unit, lone surrogates included (Python allows them in str,
// BSTRs hold any UTF-16 code units).
pybind11::str toPython(std::u16string_view text);
std::u16string fromPython(pybind11::handle text);  // raises TypeError for a non-str

// Lists nest at most this deep either way (a list that contains itself never ends); deeper
// nesting raises ValueError instead of exhausting the thread's stack.
inline constexpr int kMaxNesting = 64;

// Fills an empty VARIANT; raises TypeError for a value with no VARIANT form.
void toVariant(pybind11::handle value, VARIANT& out, int depth = 0);
pybind11::object fromVariant(const VARIANT& v, int depth = 0);

}  // namespace pendrel::python
