"""Between the pywin32-shaped modules and the native pendrel API: failures become com_error,
objects become CDispatch wrappers, arrays become tuples, and Python callbacks are adapted."""
import inspect
import re
import types

import pendrel

from .pythoncom import Empty
from .pywintypes import IID, com_error

DISP_E_EXCEPTION = -2147352567
DISP_E_TYPEMISMATCH = -2147352571
DISP_E_PARAMNOTFOUND = -2147352572

# The texts that a failing status shows as `strerror`.
_STATUS_TEXT = {
    -2147418113: "Catastrophic failure",  # E_UNEXPECTED
    -2147467263: "Not implemented",  # E_NOTIMPL
    -2147024882: "Not enough memory resources are available to complete this operation.",
    -2147024809: "The parameter is incorrect.",  # E_INVALIDARG
    -2147467262: "No such interface supported",  # E_NOINTERFACE
    -2147467261: "Invalid pointer",  # E_POINTER
    -2147467260: "Operation aborted",  # E_ABORT
    -2147467259: "Unspecified error",  # E_FAIL
    -2147024891: "Access is denied.",  # E_ACCESSDENIED
    -2147352573: "Member not found.",  # DISP_E_MEMBERNOTFOUND
    -2147352572: "Parameter not found.",  # DISP_E_PARAMNOTFOUND
    -2147352571: "Type mismatch.",  # DISP_E_TYPEMISMATCH
    -2147352570: "Unknown name.",  # DISP_E_UNKNOWNNAME
    -2147352567: "Exception occurred.",  # DISP_E_EXCEPTION
    -2147352566: "Out of present range.",  # DISP_E_OVERFLOW
    -2147352565: "Invalid index.",  # DISP_E_BADINDEX
    -2147352562: "Invalid number of parameters.",  # DISP_E_BADPARAMCOUNT
    -2147352561: "Parameter not optional.",  # DISP_E_PARAMNOTOPTIONAL
    -2147221231: "ClassFactory cannot supply requested class",  # CLASS_E_CLASSNOTAVAILABLE
    -2147221164: "Class not registered",  # REGDB_E_CLASSNOTREG
    -2147221005: "Invalid class string",  # CO_E_CLASSSTRING
}

_ARGUMENT_FOR = re.compile(r"^(\w+): the argument for (\w+): ")


def status_text(hresult):
    return _STATUS_TEXT.get(hresult, "Error 0x%08X" % (hresult & 0xFFFFFFFF))


def to_com_error(error, params=None):
    """The com_error for a native ComError. A failure that the object reported comes with its
    error record (a source); one of the dispatch layer itself has none."""
    if error.source:
        excepinfo = (0, error.source, error.description or None, error.helpfile or None, error.helpcontext,
                     error.hresult)
        return com_error(DISP_E_EXCEPTION, status_text(DISP_E_EXCEPTION), excepinfo, None)
    argerror = None
    match = _ARGUMENT_FOR.match(error.description)
    if params is not None and match and error.hresult in (DISP_E_TYPEMISMATCH, DISP_E_PARAMNOTFOUND):
        names = [p["name"].lower() for p in params]
        wanted = match.group(2).lower()
        if wanted in names:
            argerror = len(names) - 1 - names.index(wanted)  # counted as Invoke counts: from the last
    return com_error(error.hresult, status_text(error.hresult), None, argerror)


# --- the type library's member shapes, for positional out placeholders and argerror -----------

_library = None


def _describe():
    global _library
    if _library is None:
        try:
            from pendrel._native import _describe_library
            from pendrel.makepy import DEFAULT_LIBID

            _library = _describe_library(DEFAULT_LIBID)
        except pendrel.ComError:
            _library = {"interfaces": [], "coclasses": []}
    return _library


def interface_of(native):
    """The name of the interface a native wrapper calls through, or None."""
    words = repr(native).split()  # <pendrel.Dispatch Library.Class [Interface] at 0x...>
    if len(words) < 4:
        return None
    if words[2] != "at":
        return words[2]
    coclass = words[1].rpartition(".")[2]
    for c in _describe()["coclasses"]:
        if c["name"] == coclass:
            for name, is_default in c["interfaces"]:
                if is_default:
                    return name
    return None


def member_shape(interface, name):
    """(kind, params) of a member of the interface, the name compared without case; None when
    the library does not describe it."""
    if interface is None:
        return None
    for t in _describe()["interfaces"]:
        if t["name"] == interface:
            for m in t["members"]:
                if m["name"].lower() == name.lower() and m["kind"] != "put":
                    return m["kind"], m["params"]
    return None


# --- values crossing in both directions -------------------------------------------------------


def to_native(value):
    """A value as the native API takes it."""
    from .win32com.client import CDispatch

    if isinstance(value, CDispatch):
        return value._oleobj_
    if value is Empty:
        return None
    if isinstance(value, IID):
        return str(value)
    if isinstance(value, pendrel.Variant):
        return pendrel.Variant(value.varianttype, to_native(value.value))
    if isinstance(value, tuple):
        return tuple(to_native(v) for v in value)  # a callback's (ok, value) answer stays a tuple
    if isinstance(value, list):
        return [to_native(v) for v in value]
    if isinstance(value, CallbackAdapter) or isinstance(value, pendrel.DispatchObject):
        return value
    if hasattr(value, "_com_interfaces_") or hasattr(value, "_public_methods_"):
        return CallbackAdapter(value)
    return value


def from_native(value):
    """A value as pywin32 gives it: objects wrapped for late binding, arrays as tuples."""
    if isinstance(value, pendrel.DispatchObject):
        from .win32com.client import CDispatch

        return CDispatch(value)
    if isinstance(value, (list, tuple)):
        return tuple(from_native(v) for v in value)
    return value


# --- Python callbacks -------------------------------------------------------------------------


def _positional_capacity(method):
    """How many positional arguments a callable accepts (None: any number)."""
    try:
        params = inspect.signature(method).parameters.values()
    except (TypeError, ValueError):
        return None
    count = 0
    for p in params:
        if p.kind == p.VAR_POSITIONAL:
            return None
        if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD):
            count += 1
    return count


class CallbackAdapter:
    """A Python object seen by the library as a host callback, called as pywin32 calls a
    server: only methods listed in `_public_methods_` (when it has that list), objects as
    CDispatch, arrays as tuples, and the out parameter passed in as None to methods that
    declare it."""

    def __init__(self, ob):
        self._obj_ = ob
        self._com_interfaces_ = [str(i) for i in getattr(ob, "_com_interfaces_", ())]

    def _method(self, name):
        public = getattr(self._obj_, "_public_methods_", None)
        if public is not None and name not in public:
            raise AttributeError("%s is not in the callback's _public_methods_" % name)
        return getattr(self._obj_, name)

    def _call(self, name, args):
        method = self._method(name)
        args = [from_native(a) for a in args]
        capacity = _positional_capacity(method)
        if capacity is not None and capacity > len(args):
            args.append(None)  # every callback method has one out parameter besides its result
        return to_native(method(*args))

    def Check(self, *args):
        return self._call("Check", args)

    def Value(self, *args):
        return self._call("Value", args)

    def __repr__(self):
        return "<wrapped %r>" % (self._obj_,)


def is_native_function(value):
    return isinstance(value, types.BuiltinFunctionType)
