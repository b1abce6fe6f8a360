import datetime
import gc

import pendrel
import pytest

E_UNEXPECTED = -2147418113
E_NOINTERFACE = -2147467262
DISP_E_OVERFLOW = -2147352566
DISP_E_TYPEMISMATCH = -2147352571
DISP_E_MEMBERNOTFOUND = -2147352573
DISP_E_UNKNOWNNAME = -2147352570
CO_E_CLASSSTRING = -2147221005


def test_properties_and_methods_by_name():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.Equation = "2+3 apples"
    assert calc.Value == 5.0
    assert calc.Unused == "apples"
    assert calc.IsOK is True
    assert calc.equation == "2+3 apples", "names are found without regard to case"
    strings = pendrel.Dispatch("{2233B625-4B1D-4C74-B418-DCF135D6186E}")
    assert strings.CheckNumberDigit("236") == "6"
    assert strings.MatchCalc("abc", "ABC", 1, 0, 0) == 6


def test_out_parameters_come_back_as_a_tuple():
    strings = pendrel.Dispatch("OruPendrel.StringFunctions")
    assert strings.Match("Pennsylvania", "Pencilvaneya") == (16, 8, 67)
    weights = pendrel.Dispatch("OruPendrel.MolecularWeight")
    assert weights.FormulaToMolecularWeight("CuSO4.5H2O xyz") == (249.6796, "xyz")


def test_failures_raise_com_error_with_the_record():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.Equation = "1/0"
    with pytest.raises(pendrel.ComError) as e:
        calc.Value
    assert e.value.hresult == E_UNEXPECTED
    assert e.value.description == "[AR000] Divide by zero.\rStack: 1"
    assert e.value.source == "OruPendrel.Arithmetic"
    assert e.value.helpfile == ""
    assert e.value.helpcontext == 0
    with pytest.raises(pendrel.ComError) as e:
        calc.CallBackData = 2**40
    assert e.value.hresult == DISP_E_OVERFLOW
    with pytest.raises(pendrel.ComError):
        pendrel.Dispatch("OruPendrel.NoSuchClass")
    with pytest.raises(AttributeError):
        calc.NoSuchMember
    with pytest.raises(TypeError):
        pendrel.Dispatch("OruPendrel.StringFunctions").CheckNumberDigit("1", "2")
    with pytest.raises(TypeError):
        calc.Equation = object()


@pytest.mark.parametrize("value, vt, back", [
    (None, 0, None),
    (True, 11, True),
    (7, 3, 7),
    (-2**31, 3, -2**31),
    (2**40, 20, 2**40),
    (2.5, 5, 2.5),
    ("caf\u00e9 \U0001F600", 8, "caf\u00e9 \U0001F600"),
    ([1, "a", [2.5]], 0x200C, [1, "a", [2.5]]),
    ((), 0x200C, []),
    (datetime.datetime(2024, 2, 29, 12, 0), 7, datetime.datetime(2024, 2, 29, 12, 0)),
])
def test_conversions(value, vt, back):
    assert pendrel._native._variant_roundtrip(value) == (vt, back)


def test_objects_come_back_late_bound():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    kind, same = pendrel._native._variant_roundtrip(calc)
    assert kind == 9
    same.Equation = "6*7"
    assert calc.Value == 42


class ValueHost:
    _com_interfaces_ = ["IArithmeticValueCallBack"]

    def __init__(self, variables):
        self.variables = variables
        self.names = []

    def Check(self, data, name, count):
        self.names.append(name)
        if count == 0 and name in self.variables:
            return True, list(self.variables).index(name)
        return False

    def Value(self, data, check):
        return list(self.variables.values())[check]


def test_value_callback():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    host = ValueHost({"radius": 1.5, "h": 2.0})
    calc.CallBack = host
    calc.Equation = "2 * radius * h"
    assert calc.Value == 6.0
    host.variables["radius"] = 10.0
    assert calc.Value == 40.0, "valued on every read"
    assert host.names == ["radius", "h"]
    assert calc.CallBack is host, "the host's own Python object comes back"
    calc.Equation = "unknown"
    with pytest.raises(pendrel.ComError, match="AR004"):
        calc.Value


class ArrayHost:
    _com_interfaces_ = ["IArithmeticArrayCallback"]

    def Check(self, data, name, count):
        return name == "total"

    def Value(self, data, check, count, params):
        self.seen = (count, params)
        return sum(params)


class VariantHost(ArrayHost):
    _com_interfaces_ = ["IArithmeticVariantCallBack"]


@pytest.mark.parametrize("host", [ArrayHost(), VariantHost()])
def test_function_callbacks(host):
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.CallBack = host
    calc.Equation = "total(1, 2, 3.5)"
    assert calc.Value == 6.5
    assert host.seen == (3, [1.0, 2.0, 3.5])


class RaisingHost(ValueHost):
    def Value(self, data, check):
        raise ValueError("sensor offline")


def test_a_raising_callback_fails_the_call_with_its_message():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.CallBack = RaisingHost({"x": 1})
    calc.Equation = "x + 1"
    with pytest.raises(pendrel.ComError) as e:
        calc.Value
    assert "[AR024] No user functions available." in e.value.description
    assert "ValueError: sensor offline" in e.value.description
    calc.Equation = "2"
    assert calc.Value == 2, "the object stays usable"


def test_a_second_interface_through_its_own_description():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    locale = pendrel.QueryInterface(calc, "ILocale")
    assert locale.LCID == -1
    with pytest.raises(AttributeError):
        calc.LCID
    locale.LCID = 0x407
    calc.Equation = "1,5*2"
    assert calc.Value == 3.0
    with pytest.raises(pendrel.ComError) as e:
        pendrel.QueryInterface(calc, "IHash")
    assert e.value.hresult == E_NOINTERFACE


def test_constants():
    c = pendrel.constants
    assert (c.ffExists, c.ffForcePath, c.tvaSupport, c.tvdContent) == (1, 64, 8, 3)
    assert c.tlfCloseOnStart == c.tflDefault == 1


def test_nothing_outlives_its_python_objects(module):
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.CallBack = ValueHost({"x": 1})
    calc.Equation = "x"
    assert calc.Value == 1
    assert module.DllCanUnloadNow() == 1  # S_FALSE while an object lives
    del calc
    gc.collect()
    assert module.DllCanUnloadNow() == 0


class ExHost:
    _com_interfaces_ = ["IArithmeticExCallback"]

    def __init__(self):
        self.calls = []

    def Check(self, data, name, count):
        return name in ("radius", "max", "boom"), name

    def Value(self, data, check, params):
        self.calls.append((data, check, params))
        if check == "boom":
            raise RuntimeError("host exploded")
        return True, 1.5 if check == "radius" else max(params)


def test_extended_evaluator_with_a_python_host():
    calc = pendrel.Dispatch("OruPendrel.ArithmeticEx")
    host = ExHost()
    calc.CallBack = host
    calc.CallBackData = "context"
    calc.Equation = "2 * radius + max(1, 5, 3)"
    assert calc.Value == 8.0
    assert host.calls == [("context", "radius", None), ("context", "max", [1.0, 5.0, 3.0])]
    calc.Equation = "'ab' + 'cd'"
    assert calc.Value == "cdab"
    calc.Equation = "boom"
    with pytest.raises(pendrel.ComError) as e:
        calc.Value
    assert "RuntimeError: host exploded" in e.value.description
    calc.CallBack = None
    calc.Equation = "x + 1"
    with pytest.raises(pendrel.ComError, match=r"\[AR104\]"):
        calc.Value


def test_deep_or_cyclic_lists_are_refused_not_crashed_on():
    deep = []
    for _ in range(100_000):
        deep = [deep]
    calc = pendrel.Dispatch("OruPendrel.ArithmeticEx")
    with pytest.raises(ValueError, match="nested more than 64 deep"):
        calc.CallBackData = deep
    cyclic = [1.0]
    cyclic.append(cyclic)
    with pytest.raises(ValueError, match="contain itself"):
        calc.CallBackData = cyclic
    # The deepest accepted nesting goes to the object and back unchanged.
    limit = [1]
    for _ in range(63):
        limit = [limit]
    calc.CallBackData = limit
    assert calc.CallBackData == limit
