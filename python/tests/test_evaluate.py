"""pendrel.evaluate: an equation over numpy columns, row for row what Value gives."""
import math
import struct

import numpy
import pendrel
import pytest


class RowHost:
    """Answers the names from the columns at `row`: a script reading Value once per row."""

    _com_interfaces_ = ["IArithmeticValueCallBack"]

    def __init__(self, columns):
        self.columns = columns
        self.names = list(columns)
        self.row = 0

    def Check(self, data, name, count):
        if count == 0 and name in self.columns:
            return True, self.names.index(name)
        return False

    def Value(self, data, check):
        return float(self.columns[self.names[check]][self.row])


def by_value(equation, columns, rows):
    """Each row's value, or None where Value fails, and the first failure's message."""
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    host = RowHost(columns)
    calc.CallBack = host
    calc.Equation = equation
    values, first = [], None
    for row in range(rows):
        host.row = row
        try:
            values.append(calc.Value)
        except pendrel.ComError as e:
            values.append(None)
            first = first or (row, e.description)
    return values, first


def bits(x):
    return struct.pack("<d", x)


def table(rows, seed):
    generator = numpy.random.default_rng(seed)
    columns = {}
    for name in ("a", "b", "c", "d", "f", "g", "h", "i", "j", "r", "x", "y"):
        column = generator.uniform(-50, 50, rows)
        special = generator.integers(0, 8, rows) == 0
        column[special] = generator.choice([0.0, -0.0, 1.0, -3.0, 7.0, 1e-300, 1e300, 2.0, 12.0], special.sum())
        columns[name] = column
    return columns


EQUATIONS = [
    "2*pi*r^2",
    "a+b*c-d/e+f*g-h+i*j",
    "x^y",
    "x^3-x*y",
    "x mod y",
    "sqrt(x)+sin(y)*cos(x)-tan(y)",
    "exp(x/10)+ln(abs(y))+log(abs(x)+1)",
    "sinh(x/20)+asin(x/50)+atan2(x,y)+atanh(y/51)",
    "where(x, (y>0))+(x<y)",
]


@pytest.mark.parametrize("rows", [30, 400])
def test_rows_are_bit_identical_to_value(rows):
    columns = table(rows, rows)
    for equation in EQUATIONS:
        expected, first = by_value(equation, columns, rows)
        got = pendrel.evaluate(equation, errors="nan", **columns)
        assert got.dtype == numpy.float64 and got.shape == (rows,)
        for row, (want, have) in enumerate(zip(expected, got)):
            if want is None:
                assert math.isnan(have), (equation, row)
            else:
                assert bits(want) == bits(have), (equation, row, want, have)
        if first is None:
            assert bits(pendrel.evaluate(equation, **columns).sum()) == bits(got.sum())
            continue
        with pytest.raises(pendrel.ComError) as e:
            pendrel.evaluate(equation, **columns)
        assert e.value.row == first[0], equation
        assert e.value.description == first[1] + "\rRow: %d" % first[0]


@pytest.mark.parametrize("threads", [1, 2])
def test_a_failing_row_is_named(threads):
    a = numpy.full(30000, 6.0)
    b = numpy.full(30000, 2.0)
    b[[17, 25000]] = 0
    with pytest.raises(pendrel.ComError) as e:
        pendrel.evaluate("a/b", a=a, b=b, threads=threads)
    assert e.value.row == 17
    assert str(e.value) == "[AR000] Divide by zero.\nStack: 6\nRow: 17"
    got = pendrel.evaluate("a/b", a=a, b=b, errors="nan", threads=threads)
    assert numpy.isnan(got[[17, 25000]]).all()
    assert (numpy.delete(got, [17, 25000]) == 3.0).all()


def test_missing_names_and_random_draws_are_refused():
    with pytest.raises(pendrel.ComError, match="No column given for q, z") as e:
        pendrel.evaluate("a+q*z", a=[1.0, 2.0])
    assert e.value.row is None
    with pytest.raises(pendrel.ComError, match="Random draws"):
        pendrel.evaluate("a*#6", a=[1.0])
    with pytest.raises(pendrel.ComError, match="own constants and functions: e"):
        pendrel.evaluate("a+e", a=[1.0], e=[2.0])
    with pytest.raises(ValueError, match="differ in length: a=2, b=3"):
        pendrel.evaluate("a+b", a=[1.0, 2.0], b=[1, 2, 3])
    with pytest.raises(ValueError, match="errors must be"):
        pendrel.evaluate("a", a=[1.0], errors="ignore")
    with pytest.raises(ValueError, match="threads must be"):
        pendrel.evaluate("a", a=[1.0], threads=0)
    with pytest.raises(ValueError, match="not one-dimensional"):
        pendrel.evaluate("a", a=numpy.ones((2, 2)))


def test_two_threads_give_the_same_bits():
    columns = table(100000, 5)
    for equation in ("2*pi*r^2", "a+b*c-d/e+f*g-h+i*j", "x^y+sin(a)"):
        one = pendrel.evaluate(equation, errors="nan", **columns)
        two = pendrel.evaluate(equation, errors="nan", threads=2, **columns)
        assert one.tobytes() == two.tobytes(), equation


def test_inputs_of_every_shape_numpy_takes():
    r = numpy.arange(6, dtype=numpy.float64)
    r.flags.writeable = False  # read in place: nothing is written to an input
    expected = pendrel.evaluate("2*r+1", r=r)
    assert expected.tolist() == [1.0, 3.0, 5.0, 7.0, 9.0, 11.0]
    assert pendrel.evaluate("2*r+1", r=list(range(6))).tolist() == expected.tolist()
    assert pendrel.evaluate("2*r+1", r=numpy.arange(6, dtype=numpy.int32)).tolist() == expected.tolist()
    assert pendrel.evaluate("2*r+1", r=numpy.arange(12.0)[::2] / 2).tolist() == expected.tolist()
    assert pendrel.evaluate("2*r+1", r=r.astype(">f8")).tolist() == expected.tolist()
    assert pendrel.evaluate("2*r+1", r=[]).shape == (0,)
    assert pendrel.evaluate("6*7").tolist() == 42.0
