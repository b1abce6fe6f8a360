// A late-bound object as Python sees it: attributes are properties, callables are methods, all
// reached through GetIDsOfNames and Invoke of the object's default interface, or of another of
// its interfaces through that interface's type description (pendrel.QueryInterface).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "pendrel/com_util.h"

namespace pendrel::python {

class DispatchObject {
 public:
  explicit DispatchObject(ComPtr<IDispatch> object);

  // The named interface of the object's class, called through its own type description.
  DispatchObject queryInterface(const std::string& interfaceName) const;

  pybind11::object getAttr(const std::string& name) const;
  void setAttr(const std::string& name, pybind11::handle value) const;
  std::string repr() const;
  IDispatch* dispatch() const { return object_.get(); }

 private:
  struct Shape {
    bool readable = false;        // a property read without parameters
    bool callable = false;        // a method, or a property read with parameters
    INVOKEKIND callKind = INVOKE_FUNC;
  };

  DISPID idOf(const std::string& name) const;
  Shape shapeOf(DISPID id) const;
  pybind11::object call(DISPID id, INVOKEKIND kind, const std::string& name, pybind11::args args) const;
  HRESULT invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep) const;

  ComPtr<IDispatch> object_;   // the object's default interface
  ComPtr<ITypeInfo> info_;     // the description of the interface calls go through
  ComPtr<IUnknown> interface_; // that interface, when it is not the default one
  std::string interfaceName_;
};

}  // namespace pendrel::python
