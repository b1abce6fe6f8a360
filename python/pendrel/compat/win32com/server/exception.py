"""win32com.server.exception: the exception a callback raises to fail its call."""


class COMException(Exception):
    def __init__(self, description=None, scode=None, source=None, helpfile=None, helpContext=None, desc=None,
                 hresult=None):
        self.description = description or desc
        self.scode = scode if scode is not None else hresult
        self.source = source
        self.helpfile = helpfile
        self.helpcontext = helpContext
        super().__init__(self.description or "COM exception 0x%08X" % ((self.scode or 0) & 0xFFFFFFFF))

    def __str__(self):
        return str(self.description or super().__str__())


Exception = COMException  # noqa: A001  (pywin32's old name)
