// A type library read into plain Python data (dicts, lists, texts), for writing type stubs:
// its interfaces with their members, parameters and help strings, coclasses and enumerations.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace pendrel::python {

// The library `libid` (braced), registered, or read from the module file `module` when given.
pybind11::dict describeLibrary(const std::string& libid, const std::string& module);

}  // namespace pendrel::python
