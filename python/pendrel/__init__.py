"""Late-bound access to Pendrel02 objects from Python.

    import pendrel
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.Equation = "2*pi*1.5^2"
    print(calc.Value)

Properties read and write as attributes, methods are called by name; methods with out
parameters return a tuple (the result first, then the out values in order). Keyword arguments
are named arguments (`strings.MatchCalc("a", "A", HitFactor=1, MissFactor=0, MatchFactor=0)`).
Failures raise ComError (ComAttributeError, also an AttributeError, for members that do not
exist or cannot be read or written as asked). Host callbacks are Python objects that list the
interfaces they implement in `_com_interfaces_`. Type stubs: `python3 -m pendrel.makepy`.
Scripts written for pywin32 run with `python3 -m pendrel.compat script.py` (see pendrel.compat).
"""


class ComError(Exception):
    """A failing status from a Pendrel02 object, with the fields of its error record."""

    def __init__(self, hresult, description="", source="", helpfile="", helpcontext=0):
        super().__init__(description or "status 0x%08X" % (hresult & 0xFFFFFFFF))
        self.hresult = hresult
        self.description = description
        self.source = source
        self.helpfile = helpfile
        self.helpcontext = helpcontext

    def __str__(self):
        # A description's second line follows a carriage return ("...\rStack: 1"); shown, and in
        # tracebacks, it is a line of its own. `description` keeps the text as it came.
        text = self.description or "status 0x%08X" % (self.hresult & 0xFFFFFFFF)
        return text.replace("\r\n", "\n").replace("\r", "\n")

    def __repr__(self):
        return "%s(0x%08X, %r, %r)" % (type(self).__name__, self.hresult & 0xFFFFFFFF, self.description, self.source)


class ComAttributeError(ComError, AttributeError):
    """A member that does not exist, or that cannot be read or written as asked."""


class Variant:
    """A value passed as a given variant type: `Variant(VT_I2, 5)`, `Variant(VT_ARRAY | VT_R8,
    [1, 2])`. The numbers are the platform's type codes (pendrel.compat's pythoncom.VT_*)."""

    __slots__ = ("varianttype", "value")

    def __init__(self, vt, value):
        self.varianttype = vt
        self.value = value

    def __repr__(self):
        return "%s(%r, %r)" % (type(self).__name__, self.varianttype, self.value)


from ._native import CLSIDFromProgID, Dispatch, DispatchObject, QueryInterface, TypeInfo, load_constants  # noqa: E402

_constants = None


def __getattr__(name):
    # `pendrel.constants` is read from the registered type library on first use.
    global _constants
    if name == "constants":
        if _constants is None:
            import types

            _constants = types.SimpleNamespace(**load_constants())
        return _constants
    raise AttributeError("module 'pendrel' has no attribute %r" % name)


__all__ = ["CLSIDFromProgID", "ComAttributeError", "ComError", "Dispatch", "DispatchObject", "QueryInterface",
           "TypeInfo", "Variant", "constants"]
