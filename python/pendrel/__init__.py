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
    """A failing status from a Pendrel02 object, with the fields of its error record. `row` is
    the row that stopped pendrel.evaluate (None for other failures)."""

    row = None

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


def evaluate(equation, /, *, errors="raise", threads=1, **columns):
    """Evaluates an Arithmetic equation once per row, each name it uses taken from the column of
    that name (numpy arrays or sequences of numbers, all of one length), and returns the values
    as a numpy float64 array. Every row gives exactly what Arithmetic.Value gives with a host
    answering that row's values. One-dimensional contiguous float64 arrays are read in place.

    errors="raise" stops at the first failing row with ComError (its message ends with the row,
    and `row` holds it); errors="nan" gives NaN for failing rows. threads=n shares the rows among
    n threads; the values do not depend on n. Names the equation uses without a column are
    refused, naming them; so are random draws (# and the dice operator), whose rows would depend
    on the order they run in.

        >>> pendrel.evaluate("2*pi*r^2", r=numpy.array([1.0, 2.0]))
        array([ 6.28318531, 25.13274123])
    """
    import numpy

    if errors not in ("raise", "nan"):
        raise ValueError("errors must be 'raise' or 'nan', not %r" % (errors,))
    if isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError("threads must be a whole number of at least 1, not %r" % (threads,))
    arrays = {}
    for name, values in columns.items():
        array = numpy.ascontiguousarray(values, dtype=numpy.float64)  # the same array when it already is one
        if array.ndim != 1:
            raise ValueError("column %r is not one-dimensional" % name)
        arrays[name] = array
    lengths = {len(a) for a in arrays.values()}
    if len(lengths) > 1:
        raise ValueError("columns differ in length: %s" % ", ".join("%s=%d" % (n, len(a)) for n, a in arrays.items()))
    out = numpy.empty(lengths.pop() if lengths else 1, dtype=numpy.float64)
    _native._evaluate_columns(equation, arrays, out, errors == "nan", min(threads, 2**31 - 1))
    return out if arrays else out.reshape(())


from . import _native  # noqa: E402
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
           "TypeInfo", "Variant", "constants", "evaluate"]
