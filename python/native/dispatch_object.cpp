#include "dispatch_object.h"

#include <deque>
#include <vector>

#include "convert.h"
#include "errors.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {

std::string nameOf(ITypeInfo* info) {
  Bstr name;
  if (info) info->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr);
  return text::toUtf8(name.view());
}

// Calls `visit` with each member description of the type, releasing it after.
template <class F>
void forEachMember(ITypeInfo* info, F visit) {
  if (!info) return;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return;
  WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    visit(*fd);
    info->ReleaseFuncDesc(fd);
  }
}

int visibleParams(const FUNCDESC& fd) {
  int n = fd.cParams;
  if (n && (fd.lprgelemdescParam[n - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) --n;
  return n;
}

}  // namespace

DispatchObject::DispatchObject(ComPtr<IDispatch> object) : object_(std::move(object)) {
  object_->GetTypeInfo(0, 0, info_.put());
  interfaceName_ = nameOf(info_.get());
}

DispatchObject DispatchObject::queryInterface(const std::string& wanted) const {
  ComPtr<IProvideClassInfo> provider = object_.as<IProvideClassInfo>();
  ComPtr<ITypeInfo> coclass;
  if (!provider || FAILED(provider->GetClassInfo(coclass.put())))
    throw py::type_error("the object does not describe its class");
  TYPEATTR* attr = nullptr;
  coclass->GetTypeAttr(&attr);
  WORD count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    HREFTYPE href;
    ComPtr<ITypeInfo> info;
    if (FAILED(coclass->GetRefTypeOfImplType(i, &href)) || FAILED(coclass->GetRefTypeInfo(href, info.put()))) continue;
    if (nameOf(info.get()) != wanted) continue;
    info->GetTypeAttr(&attr);
    GUID iid = attr->guid;
    info->ReleaseTypeAttr(attr);
    DispatchObject view(object_);
    HRESULT hr = object_->QueryInterface(iid, view.interface_.putVoid());
    if (FAILED(hr)) raiseComError(hr);
    view.info_ = info;
    view.interfaceName_ = wanted;
    return view;
  }
  throw py::type_error("the object's class has no interface " + wanted);
}

DISPID DispatchObject::idOf(const std::string& name) const {
  std::u16string wide = text::fromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = interface_ ? info_->GetIDsOfNames(names, 1, &id) : object_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) throw py::attribute_error(interfaceName_ + " has no member '" + name + "'");
  return id;
}

DispatchObject::Shape DispatchObject::shapeOf(DISPID id) const {
  Shape s;
  forEachMember(info_.get(), [&](const FUNCDESC& fd) {
    if (fd.memid != id) return;
    if (fd.invkind == INVOKE_PROPERTYGET && visibleParams(fd) == 0) {
      s.readable = true;
    } else if (fd.invkind != INVOKE_PROPERTYPUT) {
      s.callable = true;
      s.callKind = fd.invkind;
    }
  });
  return s;
}

HRESULT DispatchObject::invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep) const {
  forgetCallbackError();
  if (interface_) return info_->Invoke(interface_.get(), id, flags, params, result, excep, nullptr);
  return object_->Invoke(id, GUID_NULL, 0, flags, params, result, excep, nullptr);
}

py::object DispatchObject::getAttr(const std::string& name) const {
  const DISPID id = idOf(name);
  const Shape shape = shapeOf(id);
  if (shape.readable) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    EXCEPINFO excep{};
    HRESULT hr = invoke(id, DISPATCH_PROPERTYGET, &none, &result, &excep);
    if (FAILED(hr)) raiseComError(hr, &excep);
    return fromVariant(result);
  }
  if (!shape.callable) throw py::attribute_error(name + " of " + interfaceName_ + " can only be written");
  DispatchObject self = *this;
  INVOKEKIND kind = shape.callKind;
  return py::cpp_function([self, id, kind, name](py::args args) { return self.call(id, kind, name, std::move(args)); },
                          py::name(name.c_str()));
}

void DispatchObject::setAttr(const std::string& name, py::handle value) const {
  const DISPID id = idOf(name);
  Variant arg;
  toVariant(value, arg);
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &putId, 1, 1};
  EXCEPINFO excep{};
  HRESULT hr = invoke(id, DISPATCH_PROPERTYPUT, &params, nullptr, &excep);
  if (FAILED(hr)) raiseComError(hr, &excep);
}

py::object DispatchObject::call(DISPID id, INVOKEKIND kind, const std::string& name, py::args args) const {
  // The parameters of the member: which are inputs and which receive values.
  std::vector<bool> isOut;
  bool hasRetval = false;
  forEachMember(info_.get(), [&](const FUNCDESC& fd) {
    if (fd.memid != id || fd.invkind != kind || !isOut.empty() || hasRetval) return;
    for (SHORT p = 0; p < fd.cParams; ++p) {
      USHORT flags = fd.lprgelemdescParam[p].paramdesc.wParamFlags;
      if (flags & PARAMFLAG_FRETVAL) hasRetval = true;
      else isOut.push_back(flags & PARAMFLAG_FOUT);
    }
  });
  std::size_t inputs = 0;
  for (bool o : isOut) inputs += o ? 0 : 1;
  if (args.size() != inputs)
    throw py::type_error(name + "() takes " + std::to_string(inputs) + " argument(s), " +
                         std::to_string(args.size()) + " given");

  std::deque<Variant> values(isOut.size());  // left to right
  std::deque<Variant> outs;
  std::size_t next = 0;
  for (std::size_t i = 0; i < isOut.size(); ++i) {
    if (isOut[i]) {
      outs.emplace_back();
      values[i].vt = VT_BYREF | VT_VARIANT;
      values[i].pvarVal = &outs.back();
    } else {
      toVariant(args[next++], values[i]);
    }
  }
  std::vector<VARIANT> reversed(values.rbegin(), values.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Variant result;
  EXCEPINFO excep{};
  WORD flags = kind == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
  HRESULT hr = invoke(id, flags, &params, &result, &excep);
  for (auto& v : values)
    if (v.vt == (VT_BYREF | VT_VARIANT)) v.vt = VT_EMPTY;  // references, not owned
  if (FAILED(hr)) raiseComError(hr, &excep);
  if (outs.empty()) return hasRetval ? fromVariant(result) : py::none();
  py::list items;
  if (hasRetval) items.append(fromVariant(result));
  for (const Variant& o : outs) items.append(fromVariant(o));
  return py::tuple(items);
}

std::string DispatchObject::repr() const { return "<pendrel object " + interfaceName_ + ">"; }

}  // namespace pendrel::python
