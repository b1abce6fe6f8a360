"""win32com.client for scripts written against pywin32: Dispatch, DispatchEx, CastTo and
constants, over the native pendrel API.

What differs from calling `pendrel` directly, as pywin32 does it: failures raise
`pywintypes.com_error`; a member that does not exist raises a plain AttributeError; out
parameters may be given placeholders positionally and come back as (result, out...), a single
value alone; arrays come back as tuples; objects come back as CDispatch.
"""
import pendrel

from ... import _bridge
from ...pythoncom import Missing
from ...pywintypes import IID

__all__ = ["CDispatch", "CastTo", "Dispatch", "DispatchEx", "VARIANT", "constants"]


class VARIANT(pendrel.Variant):
    """A value passed as the given variant type (pythoncom.VT_*): VARIANT(VT_I2, 5),
    VARIANT(VT_ARRAY | VT_R8, [1, 2]). A VT_BYREF type passes its value; what an out parameter
    receives comes back as the call's result."""

    __slots__ = ()

    def __repr__(self):
        return "win32com.client.VARIANT(%r, %r)" % (self.varianttype, self.value)


class CDispatch:
    """A late-bound object, shown as <COMObject name>."""

    def __init__(self, oleobj, username=None):
        if isinstance(oleobj, CDispatch):
            oleobj = oleobj._oleobj_
        object.__setattr__(self, "_oleobj_", oleobj)
        object.__setattr__(self, "_username_", username or repr(oleobj).split()[1])
        object.__setattr__(self, "_interface_", None)

    def _shape_(self, name):
        if self._interface_ is None:
            object.__setattr__(self, "_interface_", _bridge.interface_of(self._oleobj_) or "")
        return _bridge.member_shape(self._interface_, name)

    def __getattr__(self, name):
        if name.startswith("__") and name.endswith("__"):
            raise AttributeError(name)
        try:
            value = getattr(self._oleobj_, name)
        except pendrel.ComAttributeError:
            # Parameterized properties also answer to the Get spelling of generated wrappers.
            shape = self._shape_(name[3:]) if name[:3].lower() == "get" and len(name) > 3 else None
            if shape is None or shape[0] != "get" or not shape[1]:
                raise AttributeError("%s.%s" % (self._username_, name)) from None
            name = name[3:]
            value = getattr(self._oleobj_, name)
        except pendrel.ComError as e:
            raise _bridge.to_com_error(e) from e
        if _bridge.is_native_function(value):
            return _Method(self, name, value)
        return _bridge.from_native(value)

    def __setattr__(self, name, value):
        try:
            setattr(self._oleobj_, name, _bridge.to_native(value))
        except pendrel.ComAttributeError:
            raise AttributeError("Property '%s.%s' can not be set." % (self._username_, name)) from None
        except pendrel.ComError as e:
            raise _bridge.to_com_error(e) from e

    def __dir__(self):
        return dir(self._oleobj_)

    def __repr__(self):
        return "<COMObject %s>" % self._username_

    def __eq__(self, other):
        if isinstance(other, CDispatch):
            other = other._oleobj_
        return self._oleobj_ == other

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        return hash(self._oleobj_)

    def __bool__(self):
        return True  # an object is true even when its Count is 0

    def __len__(self):
        return self.Count

    def _FlagAsMethod(self, *names):
        """Names are found in the type library; nothing needs flagging."""


class _Method:
    """A method (or a property with arguments) of a CDispatch."""

    def __init__(self, owner, name, native):
        self._owner = owner
        self._name = name
        self._native = native

    def __call__(self, *args, **kwargs):
        shape = self._owner._shape_(self._name)
        params = shape[1] if shape else None
        passed = []
        for i, a in enumerate(args):
            if params is not None and i < len(params) and params[i]["out"]:
                continue  # a placeholder for an out parameter, as pywin32 accepts
            passed.append(a)
        while passed and passed[-1] is Missing:
            passed.pop()
        try:
            result = self._native(*[_bridge.to_native(a) for a in passed],
                                  **{k: _bridge.to_native(v) for k, v in kwargs.items()})
        except pendrel.ComError as e:
            raise _bridge.to_com_error(e, params) from e
        if isinstance(result, tuple):  # out parameters: one value comes back alone
            result = tuple(_bridge.from_native(v) for v in result)
            return result[0] if len(result) == 1 else result
        return _bridge.from_native(result)

    def __repr__(self):
        return "<bound method %s.%s>" % (self._owner._username_, self._name)


def _create(dispatch, userName):
    if isinstance(dispatch, (CDispatch, _bridge.CallbackAdapter)):
        return dispatch  # a wrapped Python object goes on to the library as it is
    if isinstance(dispatch, pendrel.DispatchObject):
        return CDispatch(dispatch, userName)
    if isinstance(dispatch, IID):
        dispatch = str(dispatch)
    if not isinstance(dispatch, str):
        raise TypeError("Dispatch takes a ProgID, a {CLSID} or an object, not %s" % type(dispatch).__name__)
    try:
        native = pendrel.Dispatch(dispatch)
    except pendrel.ComError as e:
        raise _bridge.to_com_error(e) from e
    return CDispatch(native, userName or dispatch)


def Dispatch(dispatch, userName=None, resultCLSID=None, typeinfo=None, UnicodeToString=None, clsctx=None):
    """Creates an object by ProgID or {CLSID} (or wraps one already made), late-bound."""
    return _create(dispatch, userName)


def DispatchEx(clsid, machine=None, userName=None, resultCLSID=None, typeinfo=None, UnicodeToString=None,
               clsctx=None):
    """A new instance, always in this process: objects on other machines are not reached."""
    if machine not in (None, "", "localhost", "."):
        raise TypeError("DispatchEx: objects on another machine (%r) cannot be reached" % (machine,))
    return _create(clsid, userName)


def CastTo(ob, target):
    """The object through another of its interfaces, by name or IID."""
    if not isinstance(ob, CDispatch):
        ob = Dispatch(ob)
    try:
        native = pendrel.QueryInterface(ob._oleobj_, str(target))
    except pendrel.ComError as e:
        raise _bridge.to_com_error(e) from e
    return CDispatch(native, ob._username_)


class _Constants:
    """The type library's enumeration values by name (`constants.ffExists`)."""

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        try:
            return getattr(pendrel.constants, name)
        except AttributeError:
            raise AttributeError(name) from None
        except pendrel.ComError as e:
            raise _bridge.to_com_error(e) from e

    def __dir__(self):
        return sorted(vars(pendrel.constants))


constants = _Constants()
