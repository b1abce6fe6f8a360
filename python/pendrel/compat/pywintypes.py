"""pywintypes for scripts written against pywin32: `com_error` and `IID` (a braced GUID, or the
class identifier registered for a ProgID)."""
import re
import uuid

_BRACED = re.compile(r"\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}\Z")

CO_E_CLASSSTRING = -2147221005


class com_error(Exception):
    """A failing call: args are (hresult, strerror, excepinfo, argerror).

    When the object itself reported the failure, `hresult` is DISP_E_EXCEPTION and `excepinfo`
    is (code, source, description, help file, help context, scode) with the object's own status
    as scode; otherwise `excepinfo` is None and `hresult` is the failing status.
    """

    def __init__(self, hresult=0, strerror=None, excepinfo=None, argerror=None, *more):
        super().__init__(hresult, strerror, excepinfo, argerror, *more)
        self.hresult = hresult
        self.strerror = strerror
        self.excepinfo = excepinfo
        self.argerror = argerror


class IID:
    """A braced GUID text; compares, hashes and prints as its upper-case braced form."""

    __slots__ = ("_text",)

    def __init__(self, iidString, is_bytes=False):
        if isinstance(iidString, IID):
            text = iidString._text
        elif is_bytes or isinstance(iidString, (bytes, bytearray)):
            if len(iidString) != 16:
                raise ValueError("an IID from bytes needs 16 of them")
            text = "{%s}" % uuid.UUID(bytes_le=bytes(iidString))
        elif isinstance(iidString, str) and _BRACED.match(iidString):
            text = iidString
        elif isinstance(iidString, str) and iidString and not iidString.startswith("{"):
            text = _class_of(iidString)
        else:
            raise com_error(CO_E_CLASSSTRING, "Invalid class string", None, None)
        self._text = text.upper()

    def __str__(self):
        return self._text

    def __repr__(self):
        return "IID('%s')" % self._text

    def __eq__(self, other):
        if isinstance(other, str):
            return self._text == other.upper()
        return isinstance(other, IID) and self._text == other._text

    def __hash__(self):
        return hash(self._text)


IIDType = IID


def _class_of(prog_id):
    """The class identifier registered for a ProgID, as pywin32's IID("Prog.Id") gives it."""
    import pendrel

    try:
        return pendrel.CLSIDFromProgID(prog_id)
    except (pendrel.ComError, ValueError):
        raise com_error(CO_E_CLASSSTRING, "Invalid class string", None, None) from None
