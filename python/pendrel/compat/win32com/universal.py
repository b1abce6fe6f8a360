"""win32com.universal: the library's callback interfaces are known already."""


def RegisterInterfaces(typelibGUID, lcid, major, minor, interface_names=None):
    return []
