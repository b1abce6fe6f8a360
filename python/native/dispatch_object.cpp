/*
 * Wraps an IDispatch pointer so that Python attribute reads, writes and calls go through late
 * binding. A member name is first resolved to a DISPID (idOf), and the type description is then
 * searched for that DISPID (shapeOf) to learn whether the member is a readable property, a
 * writable one or a method with in and out parameters. Members with no description are read first,
 * and when the read is refused they are offered as a callable taking positional arguments. Each
 * Invoke, GetIDsOfNames and QueryInterface on the object runs through outsideInterpreter under a
 * lock shared per object identity. queryInterface gives further views that bind through one
 * interface's type info instead of IDispatch::Invoke.
 */
#include "dispatch_object.h"

#include <cstdio>
#include <deque>
#include <optional>

#include "call_lock.h"
#include "convert.h"
#include "errors.h"
#include "pendrel/ascii.h"
#include "pendrel/text.h"

namespace py = pybind11;

namespace pendrel::python {
namespace {

// Gives an empty text when `info` is null or documents nothing; the default id, -1, asks for the
// name of the type itself.
std::string nameOf(ITypeInfo* info, MEMBERID id = DISPID_UNKNOWN) {
  Bstr name;
  if (info) info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr);
  return text::toUtf8(name.view());
}

// Calls `visit` with each member description of the type, releasing it after.
template <class F>
void forEachMember(ITypeInfo* info, F visit) {
  if (!info) return;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return;
  // The count is read before the attributes are released. Only function descriptions are visited,
  // so members described as variables are never seen.
  WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    visit(*fd);
    info->ReleaseFuncDesc(fd);
  }
}

// A trailing [retval] parameter carries the result, not an argument, so a getter whose only
// parameter is [out, retval] counts 0 and is treated as readable.
int visibleParams(const FUNCDESC& fd) {
  int n = fd.cParams;
  if (n && (fd.lprgelemdescParam[n - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) --n;
  return n;
}

// Names cross as they are; one with an embedded NUL would be cut short by the callee.
void refuseNul(const std::string& name, const char* what) {
  if (name.find('\0') != std::string::npos)
    throw py::value_error(std::string(what) + " cannot hold a NUL character");
}

// Gives the all-zero GUID when the type's attributes cannot be read.
GUID guidOf(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  GUID g{};
  if (SUCCEEDED(info->GetTypeAttr(&attr))) {
    g = attr->guid;
    info->ReleaseTypeAttr(attr);
  }
  return g;
}

}  // namespace

// COM gives every interface of one object the same IUnknown address, so each view of an object
// gets the same identity and shares one call lock.
DispatchObject::DispatchObject(ComPtr<IDispatch> object) : object_(std::move(object)) {
  {
    ComPtr<IUnknown> unknown;
    object_->QueryInterface(IID_IUnknown, unknown.putVoid());
    identity_ = reinterpret_cast<uintptr_t>(unknown.get());
  }
  lock_ = callLockFor(identity_);
  // If the object has no type info, `info_` stays empty and so does `interfaceName_`.
  outsideInterpreter(*lock_, [&] { return object_->GetTypeInfo(0, 0, info_.put()); });
  interfaceName_ = nameOf(info_.get());
}

std::string DispatchObject::shownInterface() const {
  return interfaceName_.empty() ? "an object without a type description" : interfaceName_;
}

// Gives Library.Class when the object describes its class; otherwise it gives the interface name,
// or "object".
std::string DispatchObject::className() const {
  ComPtr<ITypeInfo> coclass;
  const bool described = outsideInterpreter(*lock_, [&] {
    ComPtr<IProvideClassInfo> provider = object_.as<IProvideClassInfo>();
    return provider && SUCCEEDED(provider->GetClassInfo(coclass.put()));
  });
  if (!described) return interfaceName_.empty() ? "object" : interfaceName_;
  ComPtr<ITypeLib> lib;
  UINT index = 0;
  std::string library;
  if (SUCCEEDED(coclass->GetContainingTypeLib(lib.put(), &index))) {
    Bstr name;
    lib->GetDocumentation(-1, name.put(), nullptr, nullptr, nullptr);
    library = text::toUtf8(name.view());
  }
  return (library.empty() ? "" : library + ".") + nameOf(coclass.get());
}

DispatchObject DispatchObject::queryInterface(const std::string& wanted) const {
  refuseNul(wanted, "an interface name");
  GUID iid{};
  // A leading brace selects lookup by IID; otherwise the name is matched ASCII case-insensitively.
  const bool byIid = wanted.starts_with("{");
  if (byIid && !guidFromString(wanted, iid))
    throw py::value_error("'" + wanted + "' is neither an interface name nor a braced IID");
  if (byIid && iid == IID_IDispatch) return DispatchObject(object_);

  // The interface's description, from the library that describes the object's class.
  ComPtr<ITypeInfo> info;
  // The type library that holds the object's own description is searched for the first dispatch or
  // interface type whose GUID or name matches.
  if (ComPtr<ITypeInfo> own; SUCCEEDED(object_->GetTypeInfo(0, 0, own.put()))) {
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    if (SUCCEEDED(own->GetContainingTypeLib(lib.put(), &index))) {
      for (UINT i = 0; i < lib->GetTypeInfoCount() && !info; ++i) {
        TYPEKIND kind;
        ComPtr<ITypeInfo> candidate;
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || (kind != TKIND_DISPATCH && kind != TKIND_INTERFACE) ||
            FAILED(lib->GetTypeInfo(i, candidate.put())))
          continue;
        if (byIid ? guidOf(candidate.get()) == iid : ascii::equalFolded(nameOf(candidate.get()), wanted))
          info = candidate;
      }
    }
  }
  // A name resolves to the GUID of its description. With no description found, the call fails as
  // E_NOINTERFACE and raises naming the class.
  if (info) iid = guidOf(info.get());
  const std::string shown = info ? nameOf(info.get()) : wanted;
  DispatchObject view(object_);
  // The interface pointer lands in `view.interface_`, which switches the view to binding through
  // `info_`.
  HRESULT hr = info ? outsideInterpreter(*lock_, [&] { return object_->QueryInterface(iid, view.interface_.putVoid()); })
                     : E_NOINTERFACE;
  if (FAILED(hr)) raiseComError(hr, nullptr, className() + " does not implement " + shown);
  // Asking for the default interface by name or IID yields a plain view, not a typed one.
  if (ComPtr<ITypeInfo> own; SUCCEEDED(object_->GetTypeInfo(0, 0, own.put())) && iid == guidOf(own.get()))
    return DispatchObject(object_);  // the default interface: the plain late-bound view
  view.info_ = info;
  view.interfaceName_ = shown;
  return view;
}

DISPID DispatchObject::idOf(const std::string& name) const {
  refuseNul(name, "a member name");
  std::u16string wide = text::fromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = outsideInterpreter(*lock_, [&] {
    // A typed view resolves names through its own interface's type info; a plain view asks the
    // object.
    return interface_ ? info_->GetIDsOfNames(names, 1, &id) : object_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
  });
  if (FAILED(hr)) raiseAttributeError(hr, shownInterface() + " has no member '" + name + "'");
  return id;
}

DispatchObject::Shape DispatchObject::shapeOf(DISPID id) const {
  Shape s;
  // One DISPID can have several descriptions (get, put, method), and each sets its own flag, so a
  // property with both get and put is readable and writable. A getter that takes parameters
  // becomes callable with callKind PROPERTYGET.
  forEachMember(info_.get(), [&](const FUNCDESC& fd) {
    if (fd.memid != id) return;
    if (s.name.empty()) s.name = nameOf(info_.get(), id);
    if (fd.invkind == INVOKE_PROPERTYPUT || fd.invkind == INVOKE_PROPERTYPUTREF) {
      s.writable = true;
    } else if (fd.invkind == INVOKE_PROPERTYGET && visibleParams(fd) == 0) {
      s.readable = true;
    } else {
      s.callable = true;
      s.callKind = fd.invkind;
      std::vector<BSTR> names(static_cast<std::size_t>(fd.cParams) + 1, nullptr);
      UINT got = 0;
      // GetNames puts the member's own name first, so names[p + 1] belongs to parameter p. A
      // parameter with no name returned gets an empty name.
      info_->GetNames(id, names.data(), static_cast<UINT>(names.size()), &got);
      for (SHORT p = 0; p < fd.cParams; ++p) {
        USHORT flags = fd.lprgelemdescParam[p].paramdesc.wParamFlags;
        if (flags & PARAMFLAG_FRETVAL) {
          s.hasRetval = true;
          continue;
        }
        s.params.push_back({static_cast<UINT>(p) + 1 < got ? text::utf8Of(names[p + 1]) : "", (flags & PARAMFLAG_FOUT) != 0});
      }
      // SysFreeString ignores the null slots that GetNames did not fill.
      for (BSTR b : names) SysFreeString(b);
    }
  });
  return s;
}

HRESULT DispatchObject::invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                               UINT* argErr) const {
  forgetCallbackError();
  return outsideInterpreter(*lock_, [&] {
    // A typed view dispatches through its type info on the interface pointer; a plain view uses
    // IDispatch::Invoke with locale 0.
    if (interface_) return info_->Invoke(interface_.get(), id, flags, params, result, excep, argErr);
    return object_->Invoke(id, GUID_NULL, 0, flags, params, result, excep, argErr);
  });
}

py::object DispatchObject::getUndescribed(DISPID id, const std::string& name) const {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  EXCEPINFO excep{};
  HRESULT hr = invoke(id, DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr);
  // When the object refuses the read as unknown or needing arguments, the member is taken to be a
  // method and a callable is returned instead.
  if (SUCCEEDED(hr)) return fromVariant(result);
  if (hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_BADPARAMCOUNT && hr != DISP_E_PARAMNOTOPTIONAL)
    raiseComError(hr, &excep, "reading " + name + " of " + shownInterface());
  // Clears the thread's error object.
  SetErrorInfo(0, nullptr);  // the read it did not answer leaves no record for the call
  // The callable captures a copy, so it keeps the object alive after this wrapper goes.
  DispatchObject self = *this;
  return py::cpp_function([self, id, name](py::args args) { return self.callUndescribed(id, name, std::move(args)); },
                          py::name(name.c_str()));
}

py::object DispatchObject::callUndescribed(DISPID id, const std::string& name, py::args args) const {
  std::deque<Variant> values(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) toVariant(args[i], values[i]);
  // IDispatch takes arguments right to left, so f(1, 2) is passed as [2, 1]. The deque still owns
  // the values and frees them.
  std::vector<VARIANT> passed(values.rbegin(), values.rend());
  DISPPARAMS params{passed.data(), nullptr, static_cast<UINT>(passed.size()), 0};
  Variant result;
  EXCEPINFO excep{};
  UINT argErr = 0;
  // Both flags are given, so a method and a parameterised property answer alike.
  HRESULT hr = invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, &excep, &argErr);
  if (FAILED(hr)) raiseComError(hr, &excep, "calling " + name + " of " + shownInterface());
  return fromVariant(result);
}

py::object DispatchObject::getAttr(const std::string& name) const {
  // A described member is read at once when it is a readable property, refused when it can only be
  // written, and otherwise returned as a bound callable.
  const DISPID id = idOf(name);
  const Shape shape = shapeOf(id);
  if (shape.name.empty()) return getUndescribed(id, name);
  if (shape.readable) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    EXCEPINFO excep{};
    HRESULT hr = invoke(id, DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr);
    if (FAILED(hr)) raiseComError(hr, &excep, "reading " + shape.name + " of " + interfaceName_);
    return fromVariant(result);
  }
  if (!shape.callable)
    raiseAttributeError(DISP_E_MEMBERNOTFOUND, shape.name + " of " + interfaceName_ + " can only be written");
  DispatchObject self = *this;
  return py::cpp_function(
      [self, id, shape](py::args args, py::kwargs kwargs) { return self.call(id, shape, std::move(args), std::move(kwargs)); },
      py::name(shape.name.c_str()));
}

void DispatchObject::setAttr(const std::string& name, py::handle value) const {
  const DISPID id = idOf(name);
  const Shape shape = shapeOf(id);
  // Undescribed members are tried anyway; described members with no put are refused before any
  // conversion.
  if (!shape.writable && !shape.name.empty())
    raiseAttributeError(DISP_E_MEMBERNOTFOUND, shape.name + " of " + interfaceName_ + " is read-only");
  const std::string shown = shape.name.empty() ? name : shape.name;
  Variant arg;
  toVariant(value, arg);
  // A property put must name its single argument DISPID_PROPERTYPUT.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &putId, 1, 1};
  EXCEPINFO excep{};
  HRESULT hr = invoke(id, DISPATCH_PROPERTYPUT, &params, nullptr, &excep, nullptr);
  if (FAILED(hr)) raiseComError(hr, &excep, "setting " + shown + " of " + shownInterface());
}

py::object DispatchObject::call(DISPID id, const Shape& shape, py::args args, py::kwargs kwargs) const {
  const std::string& name = shape.name;
  const std::size_t count = shape.params.size();
  // Which Python value feeds each input parameter.
  std::vector<std::optional<py::object>> given(count);
  std::size_t next = 0;
  for (py::handle a : args) {
    while (next < count && shape.params[next].out) ++next;
    if (next >= count) {
      std::size_t inputs = 0;
      for (const Parameter& p : shape.params) inputs += p.out ? 0 : 1;
      throw py::type_error(name + "() takes " + std::to_string(inputs) + " argument(s), " +
                           std::to_string(args.size() + kwargs.size()) + " given");
    }
    given[next++] = py::reinterpret_borrow<py::object>(a);
  }
  for (auto [key, value] : kwargs) {
    const std::string k = py::str(key);
    std::size_t p = 0;
    while (p < count && !ascii::equalFolded(shape.params[p].name, k)) ++p;
    if (p == count) throw py::type_error(name + "() got an unexpected keyword argument '" + k + "'");
    if (shape.params[p].out) throw py::type_error(name + "(): " + shape.params[p].name + " is an out parameter");
    if (given[p]) throw py::type_error(name + "() got multiple values for argument '" + shape.params[p].name + "'");
    given[p] = py::reinterpret_borrow<py::object>(value);
  }
  std::string missing;
  for (std::size_t p = 0; p < count; ++p)
    if (!shape.params[p].out && !given[p]) missing += (missing.empty() ? "" : ", ") + shape.params[p].name;
  if (!missing.empty()) throw py::type_error(name + "() missing argument(s): " + missing);

  std::deque<Variant> values(count);  // left to right
  // A deque keeps the address of each element as it grows, so each pvarVal pointing into it stays
  // valid.
  std::deque<Variant> outs;
  for (std::size_t p = 0; p < count; ++p) {
    if (shape.params[p].out) {
      outs.emplace_back();
      values[p].vt = VT_BYREF | VT_VARIANT;
      values[p].pvarVal = &outs.back();
    } else {
      toVariant(*given[p], values[p]);
    }
  }
  // Keyword arguments go as named arguments: every parameter then names its place, as the
  // frame's name lookup gives it.
  std::vector<VARIANT> passed(values.rbegin(), values.rend());
  std::vector<DISPID> named;
  if (!kwargs.empty()) {
    std::vector<std::u16string> wide{text::fromUtf8(name)};
    for (const Parameter& p : shape.params) wide.push_back(text::fromUtf8(p.name));
    std::vector<LPOLESTR> names;
    for (auto& w : wide) names.push_back(w.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    HRESULT hr = outsideInterpreter(*lock_, [&] {
      return interface_ ? info_->GetIDsOfNames(names.data(), static_cast<UINT>(names.size()), ids.data())
                        : object_->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data());
    });
    if (FAILED(hr)) raiseComError(hr, nullptr, name + ": its parameter names");
    // Names are looked up for the method and then for every parameter, and ids[0] is the method's
    // own. Reversing and dropping that first id gives one DISPID per passed slot. For parameters
    // (a, b), ids [m, x, y] become named [y, x], matching passed [b, a].
    named.assign(ids.rbegin(), ids.rend() - 1);  // in the order of `passed`
  }
  DISPPARAMS params{passed.data(), named.empty() ? nullptr : named.data(), static_cast<UINT>(passed.size()),
                    static_cast<UINT>(named.size())};
  Variant result;
  EXCEPINFO excep{};
  UINT argErr = 0;
  // A getter with parameters is invoked as a property get; everything else is invoked as a method.
  WORD flags = shape.callKind == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
  HRESULT hr = invoke(id, flags, &params, &result, &excep, &argErr);
  for (auto& v : values)
    if (v.vt == (VT_BYREF | VT_VARIANT)) v.vt = VT_EMPTY;  // references, not owned
  if (FAILED(hr)) {
    std::string what = name;
    // argErr counts from the right-hand end of `passed`, so with three parameters an argErr of 0
    // names the last one.
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL) && argErr < count)
      what += ": the argument for " + shape.params[count - 1 - argErr].name;
    raiseComError(hr, &excep, what);
  }
  // With no out parameters the result is the retval or None; otherwise it is a tuple of the
  // retval, if any, followed by the out values in order.
  if (outs.empty()) return shape.hasRetval ? fromVariant(result) : py::none();
  py::list items;
  if (shape.hasRetval) items.append(fromVariant(result));
  for (const Variant& o : outs) items.append(fromVariant(o));
  return py::tuple(items);
}

std::vector<std::string> DispatchObject::memberNames() const {
  std::vector<std::string> names;
  // A name shared by a get and a put is listed once.
  forEachMember(info_.get(), [&](const FUNCDESC& fd) {
    std::string n = nameOf(info_.get(), fd.memid);
    for (const std::string& seen : names)
      if (seen == n) return;
    names.push_back(n);
  });
  return names;
}

std::string DispatchObject::repr() const {
  char address[32];
  // The address shown is the object's IUnknown identity, so all views of one object show the same
  // address.
  std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(identity()));
  std::string shown = className();
  if (interface_) shown += " " + interfaceName_;
  return "<pendrel.Dispatch " + shown + " at " + address + ">";
}

}  // namespace pendrel::python
