"""win32com.server.util: wrap and unwrap Python callback objects."""
from ... import _bridge


def wrap(ob, iid=None, usePolicy=None, useDispatcher=None):
    """A Python object declared the pywin32 way (`_public_methods_`, `_com_interfaces_`) as a
    callback the library can hold."""
    if isinstance(ob, _bridge.CallbackAdapter):
        return ob
    if not hasattr(ob, "_public_methods_") and not hasattr(ob, "_com_interfaces_"):
        raise ValueError("the object has neither _public_methods_ nor _com_interfaces_")
    return _bridge.CallbackAdapter(ob)


def unwrap(ob):
    """The Python object behind a wrapped callback."""
    if isinstance(ob, _bridge.CallbackAdapter):
        return ob._obj_
    raise ValueError("not a wrapped Python object: %r" % (ob,))
