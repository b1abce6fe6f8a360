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
