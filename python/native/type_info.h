// An interface's type description for scripts, shaped as pywin32's PyITypeInfo is for the
// members such scripts read: GetTypeAttr, GetDocumentation, GetNames, GetFuncDesc,
// GetIDsOfNames.
#pragma once

#include <pybind11/pybind11.h>

#include "pendrel/com_util.h"

namespace pendrel::python {

class TypeInfo {
 public:
  explicit TypeInfo(ComPtr<ITypeInfo> info) : info_(std::move(info)) {}

  pybind11::object typeAttr() const;
  pybind11::tuple documentation(MEMBERID id) const;  // (name, doc string, help context, help file)
  pybind11::tuple names(MEMBERID id) const;          // the member's name, then its parameters'
  pybind11::object funcDesc(unsigned index) const;
  pybind11::list idsOfNames(pybind11::args names) const;
  std::string repr() const;

  static void bind(pybind11::module_& m);

 private:
  ComPtr<ITypeInfo> info_;
};

}  // namespace pendrel::python
