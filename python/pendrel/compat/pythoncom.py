"""pythoncom for scripts written against pywin32.

Objects live in this process and on the calling thread, so there is no apartment to enter or
leave: the CoInitialize family succeeds and does nothing.
"""
import uuid

from .pywintypes import IID, com_error  # noqa: F401  (pythoncom.com_error is pywintypes.com_error)

COINIT_MULTITHREADED = 0x0
COINIT_APARTMENTTHREADED = 0x2
COINIT_DISABLE_OLE1DDE = 0x4
COINIT_SPEED_OVER_MEMORY = 0x8

CLSCTX_INPROC_SERVER = 0x1
CLSCTX_INPROC_HANDLER = 0x2
CLSCTX_LOCAL_SERVER = 0x4
CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | 0x10
CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER

# Variant types, for win32com.client.VARIANT(vt, value).
VT_EMPTY = 0
VT_NULL = 1
VT_I2 = 2
VT_I4 = 3
VT_R4 = 4
VT_R8 = 5
VT_CY = 6
VT_DATE = 7
VT_BSTR = 8
VT_DISPATCH = 9
VT_ERROR = 10
VT_BOOL = 11
VT_VARIANT = 12
VT_UNKNOWN = 13
VT_I1 = 16
VT_UI1 = 17
VT_UI2 = 18
VT_UI4 = 19
VT_I8 = 20
VT_UI8 = 21
VT_INT = 22
VT_UINT = 23
VT_ARRAY = 0x2000
VT_BYREF = 0x4000
VT_TYPEMASK = 0xFFF

# Kinds of members and types, as GetFuncDesc and GetTypeAttr give them.
INVOKE_FUNC = 1
INVOKE_PROPERTYGET = 2
INVOKE_PROPERTYPUT = 4
INVOKE_PROPERTYPUTREF = 8
DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4
TKIND_ENUM = 0
TKIND_RECORD = 1
TKIND_MODULE = 2
TKIND_INTERFACE = 3
TKIND_DISPATCH = 4
TKIND_COCLASS = 5

IID_NULL = IID("{00000000-0000-0000-0000-000000000000}")
IID_IUnknown = IID("{00000000-0000-0000-C000-000000000046}")
IID_IDispatch = IID("{00020400-0000-0000-C000-000000000046}")


class _Marker:
    def __init__(self, name):
        self._name = name

    def __repr__(self):
        return "<pythoncom.%s>" % self._name


Missing = _Marker("Missing")  # an argument left out
Empty = _Marker("Empty")  # the empty value


def CoInitialize():
    return None


def CoInitializeEx(flags=COINIT_APARTMENTTHREADED):
    return None


def CoUninitialize():
    return None


def PumpWaitingMessages(*_):
    return 0


def CreateGuid():
    return IID("{%s}" % uuid.uuid4())


def MakeIID(text, is_bytes=False):
    return IID(text, is_bytes)
