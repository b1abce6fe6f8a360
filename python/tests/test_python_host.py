"""What a Python user expects of the package: keyword arguments, introspection, identity,
readable failures, interfaces by name or IID, exact texts, and type stubs."""
import ast
import os
import re
import subprocess
import sys

import pendrel
import pytest

E_NOINTERFACE = -2147467262
DISP_E_TYPEMISMATCH = -2147352571
DISP_E_MEMBERNOTFOUND = -2147352573
DISP_E_UNKNOWNNAME = -2147352570
CO_E_CLASSSTRING = -2147221005
IID_ILOCALE = "{8C881DAC-BACF-4CB9-B840-A91E556D2866}"


def test_keyword_arguments_are_named_arguments():
    strings = pendrel.Dispatch("OruPendrel.StringFunctions")
    positional = strings.MatchCalc("abc", "ABD", 0, 1, 0)
    assert positional != strings.MatchCalc("abc", "ABD", 1, 0, 0), "the factors must tell"
    assert strings.MatchCalc("abc", "ABD", HitFactor=0, MissFactor=1, MatchFactor=0) == positional
    assert strings.MatchCalc(matchfactor=0, MissFactor=1, HITFACTOR=0, Text2="ABD", Text1="abc") == positional
    weights = pendrel.Dispatch("OruPendrel.MolecularWeight")
    assert weights.FormulaToMolecularWeight(Formula="CuSO4.5H2O xyz") == (249.6796, "xyz")
    for call, message in [
        (lambda: strings.MatchCalc("a", "b", 1, 0, 0, Speed=1), "unexpected keyword argument 'Speed'"),
        (lambda: strings.MatchCalc("a", "b", 1, 0, 0, HitFactor=1), "multiple values for argument 'HitFactor'"),
        (lambda: strings.MatchCalc("a", "b", HitFactor=1), "missing argument(s): MissFactor, MatchFactor"),
        (lambda: strings.Match("a", "b", Hits=1), "Hits is an out parameter"),
        (lambda: strings.CheckNumberDigit("1", "2"), "takes 1 argument(s), 2 given"),
    ]:
        with pytest.raises(TypeError) as e:
            call()
        assert message in str(e.value)


def test_dir_repr_and_identity():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    assert set(dir(calc)) == {"Equation", "CallBack", "Value", "IsOK", "CallBackData", "Unused"}
    assert re.fullmatch(r"<pendrel\.Dispatch OruPendrel\.Arithmetic at 0x[0-9a-f]+>", repr(calc))
    locale = pendrel.QueryInterface(calc, "ILocale")
    assert re.fullmatch(r"<pendrel\.Dispatch OruPendrel\.Arithmetic ILocale at 0x[0-9a-f]+>", repr(locale))
    same = pendrel.QueryInterface(calc, "IArithmetic")
    assert same is not calc and same == calc and hash(same) == hash(calc)
    assert locale == calc, "one object, whichever interface the wrapper holds"
    back = pendrel.QueryInterface(locale, "IArithmetic")
    assert repr(back).startswith("<pendrel.Dispatch OruPendrel.Arithmetic at ") and back.Equation == ""
    holder = pendrel.Dispatch("OruPendrel.ArithmeticEx")
    holder.CallBackData = calc
    assert holder.CallBackData == calc, "an object coming back compares equal to the one that went"
    other = pendrel.Dispatch("OruPendrel.Arithmetic")
    assert other != calc and len({calc, same, locale, other}) == 2
    assert calc != "OruPendrel.Arithmetic"


def test_failures_of_the_dispatch_layer_say_what_failed():
    with pytest.raises(pendrel.ComError) as e:
        pendrel.Dispatch("OruPendrel.NoSuchClass")
    assert e.value.hresult == CO_E_CLASSSTRING
    assert e.value.description.startswith("no class 'OruPendrel.NoSuchClass' is registered: ")
    strings = pendrel.Dispatch("OruPendrel.StringFunctions")
    with pytest.raises(pendrel.ComError) as e:
        strings.MatchCalc("a", "b", "many", 0, 0)
    assert e.value.hresult == DISP_E_TYPEMISMATCH
    assert e.value.description.startswith("MatchCalc: the argument for HitFactor: ")
    assert len(e.value.description) > len("MatchCalc: the argument for HitFactor: ")
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    with pytest.raises(pendrel.ComError) as e:
        calc.CallBackData = "lots"
    assert e.value.description.startswith("setting CallBackData of IArithmetic: ")
    with pytest.raises(AttributeError) as e:
        calc.value = 3
    assert isinstance(e.value, pendrel.ComError) and e.value.hresult == DISP_E_MEMBERNOTFOUND
    assert "Value of IArithmetic is read-only" in str(e.value)
    with pytest.raises(AttributeError) as e:
        calc.NoSuchMember
    assert e.value.hresult == DISP_E_UNKNOWNNAME and "no member 'NoSuchMember'" in e.value.description
    assert not hasattr(calc, "NoSuchMember")
    assert getattr(calc, "NoSuchMember", 7) == 7


def test_query_interface_by_name_or_iid():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    for wanted in ["ILocale", "ilocale", IID_ILOCALE, IID_ILOCALE.lower()]:
        locale = pendrel.QueryInterface(calc, wanted)
        locale.LCID = 0x409
        assert locale.LCID == 0x409
    for lacking in ["IHash", "{C285FD30-1F33-4E3D-9117-C352EE7E6F0C}", "INothing",
                    "{00000000-0000-0000-0000-000000000001}"]:
        with pytest.raises(pendrel.ComError) as e:
            pendrel.QueryInterface(calc, lacking)
        assert e.value.hresult == E_NOINTERFACE
        assert "OruPendrel.Arithmetic does not implement" in e.value.description
    with pytest.raises(ValueError):
        pendrel.QueryInterface(calc, "{8C881DAC")


class WrongTypeHost:
    _com_interfaces_ = ["IArithmeticValueCallBack"]

    def Check(self, data, name, count):
        return True

    def Value(self, data, check):
        return "1.5"


def test_a_callback_answering_the_wrong_type_says_so():
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    calc.CallBack = WrongTypeHost()
    calc.Equation = "x + 1"
    with pytest.raises(pendrel.ComError) as e:
        calc.Value
    assert "callback Value returned str, expected float" in e.value.description
    assert "cast" not in e.value.description.lower()


@pytest.mark.parametrize("text", ["a\ud800b", "\udfff", "x\udc00\ud800y", "\U0001F600", "nul\0inside"])
def test_texts_cross_code_unit_for_code_unit(text):
    assert pendrel._native._variant_roundtrip(text) == (8, text)
    calc = pendrel.Dispatch("OruPendrel.ArithmeticEx")
    calc.CallBackData = text
    assert calc.CallBackData == text


def test_names_with_nul_are_refused_not_cut_short():
    with pytest.raises(ValueError):
        pendrel.Dispatch("OruPendrel.Arithmetic\0anything")
    calc = pendrel.Dispatch("OruPendrel.Arithmetic")
    with pytest.raises(ValueError):
        getattr(calc, "Value\0anything")
    with pytest.raises(ValueError):
        setattr(calc, "Equation\0x", "1")


def _stub_classes(text):
    tree = ast.parse(text)
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names = set()
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    names.add(item.name)
                elif isinstance(item, ast.AnnAssign):
                    names.add(item.target.id)
            classes[node.name] = (names, ast.get_docstring(node))
    return tree, classes


def test_type_stubs_describe_every_member():
    stub_path = os.path.join(os.path.dirname(pendrel.__file__), "__init__.pyi")
    with open(stub_path, encoding="utf-8") as f:
        stub = f.read()
    tree, classes = _stub_classes(stub)
    for prog_id, interface in [("OruPendrel.Arithmetic", "IArithmetic"), ("OruPendrel.StringFunctions",
                               "IStringFunctions"), ("OruPendrel.Hash", "IHash"),
                               ("OruPendrel.MolecularWeight", "IMolecularWeight")]:
        assert classes[interface][0] == set(dir(pendrel.Dispatch(prog_id))), interface
    assert classes["IArithmetic"][1] == "Dispatch interface for TKArith Object"
    assert '"""Value of solved equation"""' in stub
    assert "def Match(self, Text1: str, Text2: str) -> tuple[int, int, int]:" in stub
    assert 'def Dispatch(prog_id_or_clsid: Literal["OruPendrel.Arithmetic", ' in stub
    assert "tflDefault: int" in stub
    # makepy over the registered library writes the same stub the build did.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(pendrel.__file__)))
    again = subprocess.run([sys.executable, "-m", "pendrel.makepy", "--package"], env=env, check=True,
                           capture_output=True, text=True).stdout
    assert again == stub
    module = subprocess.run([sys.executable, "-m", "pendrel.makepy"], env=env, check=True,
                            capture_output=True, text=True).stdout
    _, module_classes = _stub_classes(module)
    assert "from pendrel import DispatchObject" in module
    assert module_classes["ILocale"][0] == {"LCID"}
