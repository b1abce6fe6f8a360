// A late-bound object as Python sees it: attributes are properties, callables are methods, all
// reached through GetIDsOfNames and Invoke of the object's default interface, or of another of
// its interfaces through that interface's type description (pendrel.QueryInterface).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pendrel/com_util.h"

namespace pendrel::python {

class DispatchObject {
 public:
  explicit DispatchObject(ComPtr<IDispatch> object);

  // Another interface of the object, named as the type library does ("ILocale") or by its
  // braced IID; raises ComError (E_NOINTERFACE) when the object lacks it.
  DispatchObject queryInterface(const std::string& nameOrIid) const;

  pybind11::object getAttr(const std::string& name) const;
  void setAttr(const std::string& name, pybind11::handle value) const;
  std::vector<std::string> memberNames() const;
  std::string repr() const;
  // The object's identity (its IUnknown), the same for every wrapper and interface of it.
  uintptr_t identity() const { return identity_; }
  IDispatch* dispatch() const { return object_.get(); }
  // The description of the interface calls go through (none for an object without one).
  ITypeInfo* typeInfo() const { return info_.get(); }

 private:
  struct Parameter {
    std::string name;
    bool out = false;
  };
  struct Shape {
    std::string name;             // as the type library spells it
    bool readable = false;        // a property read without parameters
    bool writable = false;        // a property put
    bool callable = false;        // a method, or a property read with parameters
    INVOKEKIND callKind = INVOKE_FUNC;
    std::vector<Parameter> params;  // of the callable form, without the retval
    bool hasRetval = false;
  };

  DISPID idOf(const std::string& name) const;
  Shape shapeOf(DISPID id) const;
  pybind11::object call(DISPID id, const Shape& shape, pybind11::args args, pybind11::kwargs kwargs) const;
  HRESULT invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) const;
  std::string className() const;
  // The interface's name for messages, or what the object is when it has no description.
  std::string shownInterface() const;
  // A member the description does not list (or an object without one, such as a picture),
  // reached as late binding does: a property read when the object answers one, else a method.
  pybind11::object getUndescribed(DISPID id, const std::string& name) const;
  pybind11::object callUndescribed(DISPID id, const std::string& name, pybind11::args args) const;

  ComPtr<IDispatch> object_;   // the object's default interface
  ComPtr<ITypeInfo> info_;     // the description of the interface calls go through
  ComPtr<IUnknown> interface_; // that interface, when it is not the default one
  std::string interfaceName_;
  uintptr_t identity_ = 0;
  std::shared_ptr<std::recursive_mutex> lock_;  // shared by every wrapper of the object
};

}  // namespace pendrel::python
