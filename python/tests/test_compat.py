"""The pywin32-compatible layer: example scripts run unchanged under `python3 -m pendrel.compat`,
failures arrive as com_error with pywin32's fields, and a real pywin32 is never shadowed."""
import ctypes
import os
import pathlib
import subprocess
import sys

import pendrel
import pytest
from pendrel.compat import pythoncom, pywintypes
from pendrel.compat.win32com import client
from pendrel.compat.win32com.server import util

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples" / "pywin32"
E_UNEXPECTED = -2147418113
E_NOINTERFACE = -2147467262
DISP_E_EXCEPTION = -2147352567
DISP_E_TYPEMISMATCH = -2147352571
CO_E_CLASSSTRING = -2147221005
PROVIDER_KEY = "HKLM\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider"


def _run(args, env, check=True):
    env = dict(env, PYTHONIOENCODING="utf-8")
    out = subprocess.run([sys.executable, *args], env=env, capture_output=True, encoding="utf-8", timeout=120)
    if check:
        assert out.returncode == 0, out.stderr
    return out


@pytest.fixture
def sandbox(tmp_path):
    """A registry of its own with the module registered and one Tovrin provider stored; the
    special folders below a fresh root."""
    registry = tmp_path / "registry"
    registry.mkdir()
    env = dict(os.environ, PENDREL_REGISTRY_DIR=str(registry), PENDREL_FOLDER_ROOT=str(tmp_path / "root"))
    _run(["-c", "import ctypes, os, sys; sys.exit(ctypes.CDLL(os.environ['PENDREL_MODULE']).DllRegisterServer())"], env)
    tool = subprocess.run([os.environ["PENDREL_TOOL"], "reg", "add", PROVIDER_KEY, "-v", "Company", "-d",
                           'Company server,"http://intranet/tovrin?CODE={1}&COMMAND={2}&DATA={5}"'],
                          env=env, capture_output=True, text=True)
    assert tool.returncode == 0, tool.stderr
    return env


@pytest.mark.parametrize("script", sorted(p.name for p in EXAMPLES.glob("*.py")))
def test_examples_run_unchanged(sandbox, script):
    out = _run(["-m", "pendrel.compat", str(EXAMPLES / script)], sandbox)
    expected = (EXAMPLES / script).with_suffix(".out").read_text(encoding="utf-8")
    assert out.stdout == expected
    assert out.stderr == ""


def test_com_error_of_a_failing_call_carries_the_record():
    calc = client.Dispatch("OruPendrel.Arithmetic")
    calc.Equation = "1/0"
    with pytest.raises(pywintypes.com_error) as e:
        calc.Value
    assert e.value.hresult == DISP_E_EXCEPTION
    assert e.value.strerror == "Exception occurred."
    assert e.value.excepinfo == (0, "OruPendrel.Arithmetic", "[AR000] Divide by zero.\rStack: 1", None, 0,
                                 E_UNEXPECTED)
    assert e.value.argerror is None
    assert e.value.args == (e.value.hresult, e.value.strerror, e.value.excepinfo, e.value.argerror)
    assert pythoncom.com_error is pywintypes.com_error
    assert isinstance(e.value.__cause__, pendrel.ComError), "the native error stays reachable"
    finder = client.Dispatch("OruPendrel.FindFile")
    with pytest.raises(pythoncom.com_error) as e:
        finder.List("{$REG:HKU\\Software,Value,x}\\in.dat", 0)
    assert e.value.excepinfo[1:3] == ("OruPendrel.FindFile", "[AL080] Bad registry key root HKU.")


def test_failures_of_the_dispatch_layer_have_no_excepinfo():
    with pytest.raises(pywintypes.com_error) as e:
        client.Dispatch("OruPendrel.NoSuchClass")
    assert e.value.args == (CO_E_CLASSSTRING, "Invalid class string", None, None)
    strings = client.Dispatch("OruPendrel.StringFunctions")
    with pytest.raises(pywintypes.com_error) as e:
        strings.MatchCalc("a", "b", 0, "many", 0)
    assert e.value.args == (DISP_E_TYPEMISMATCH, "Type mismatch.", None, 1), "MissFactor, second from the end"
    with pytest.raises(pywintypes.com_error) as e:
        client.CastTo(client.Dispatch("OruPendrel.Arithmetic"), "IHash")
    assert e.value.hresult == E_NOINTERFACE
    # Names that are not members are AttributeErrors, as with pywin32, and nothing else.
    calc = client.Dispatch("OruPendrel.Arithmetic")
    for wrong in [lambda: calc.NoSuchMember, lambda: setattr(calc, "Value", 1), lambda: setattr(calc, "Nope", 1)]:
        with pytest.raises(AttributeError) as e:
            wrong()
        assert not isinstance(e.value, pendrel.ComError)
    assert not hasattr(calc, "NoSuchMember") and not hasattr(calc, "GetEquation")


def test_a_raising_python_callback_fails_the_call():
    class Broken:
        _public_methods_ = ["Check", "Value"]
        _com_interfaces_ = ["IArithmeticExCallback"]

        def Check(self, data, name, count, check_data):
            return True, name

        def Value(self, data, check, params, result):
            raise RuntimeError("meter offline")

    calc = client.Dispatch("OruPendrel.ArithmeticEx")
    calc.CallBack = util.wrap(Broken())
    calc.Equation = "x + 1"
    with pytest.raises(pywintypes.com_error) as e:
        calc.Value
    assert e.value.excepinfo[1] == "OruPendrel.ArithmeticEx"
    assert "RuntimeError: meter offline" in e.value.excepinfo[2]


def test_callbacks_are_called_the_pywin32_way():
    seen = []

    class Host:
        _public_methods_ = ["Check"]  # Value is not published
        _com_interfaces_ = [pywintypes.IID("{" + "0" * 8 + "-0000-0000-0000-" + "0" * 12 + "}"), "IArithmeticExCallback"]

        def Check(self, data, name, count, check_data):
            seen.append((data, name, count, check_data))
            return True, name

        def Value(self, data, check, params, result):
            return True, 1.0

    host = Host()
    wrapped = util.wrap(host)
    assert util.unwrap(wrapped) is host and util.wrap(wrapped) is wrapped and client.Dispatch(wrapped) is wrapped
    calc = client.Dispatch("OruPendrel.ArithmeticEx")
    holder = client.Dispatch("OruPendrel.Arithmetic")
    calc.CallBack = wrapped
    calc.CallBackData = holder
    calc.Equation = "y + 1"
    with pytest.raises(pywintypes.com_error) as e:
        calc.Value
    assert "Value is not in the callback's _public_methods_" in e.value.excepinfo[2]
    data, name, count, check_data = seen[0]
    assert isinstance(data, client.CDispatch) and data == holder, "objects reach callbacks as CDispatch"
    assert (name, count, check_data) == ("y", 0, None), "the out parameter arrives as None"
    with pytest.raises(ValueError):
        util.wrap(object())


def test_out_parameters_and_arrays_come_back_as_pywin32_gives_them():
    strings = client.Dispatch("OruPendrel.StringFunctions")
    assert strings.Match("Pennsylvania", "Pencilvaneya") == (16, 8, 67)
    assert strings.Match("Pennsylvania", "Pencilvaneya", 0, 0, 0) == (16, 8, 67), "placeholders are ignored"
    assert strings.Match(Text2="Pencilvaneya", Text1="Pennsylvania") == (16, 8, 67)
    weights = client.Dispatch("OruPendrel.MolecularWeight")
    assert weights.FormulaToMolecularWeight("CuSO4.5H2O xyz", pythoncom.Missing) == (249.6796, "xyz")
    tags = client.Dispatch("OruPendrel.TagInterfaceList")
    ref = tags.Add("calc", client.Dispatch("OruPendrel.Arithmetic"))
    tag, item = tags.Item(ref)
    assert tag == "calc" and isinstance(item, client.CDispatch) and repr(item) == "<COMObject OruPendrel.Arithmetic>"
    ex = client.Dispatch("OruPendrel.ArithmeticEx")
    ex.CallBackData = [1, [2, "a"]]
    assert ex.CallBackData == (1, (2, "a"))
    # A single out value without a result comes back alone, not in a 1-tuple.
    method = client._Method(strings, "Lone", lambda: (pendrel.Dispatch("OruPendrel.Hash"),))
    assert isinstance(method(), client.CDispatch)


def test_objects_names_and_constants():
    calc = client.DispatchEx("OruPendrel.Arithmetic")
    assert repr(calc) == "<COMObject OruPendrel.Arithmetic>"
    assert client.Dispatch(calc) is calc
    assert repr(client.Dispatch("{2233B625-4B1D-4C74-B418-DCF135D6186E}", userName="Strings")) == "<COMObject Strings>"
    assert "Equation" in dir(calc)
    locale = client.CastTo(calc, "ILocale")
    locale.LCID = 0x407
    calc.Equation = "1,5*2"
    assert calc.Value == 3.0 and locale == calc
    assert (client.constants.ffExists, client.constants.tvaSupport) == (1, 8)
    with pytest.raises(AttributeError):
        client.constants.ffNothing
    with pytest.raises(TypeError):
        client.DispatchEx("OruPendrel.Arithmetic", machine="plant-server")


def test_iid_and_the_harmless_calls():
    iid = pywintypes.IID("{8c881dac-bacf-4cb9-b840-a91e556d2866}")
    assert str(iid) == "{8C881DAC-BACF-4CB9-B840-A91E556D2866}"
    assert iid == pywintypes.IID(str(iid)) == "{8C881DAC-BACF-4CB9-B840-A91E556D2866}"
    assert len({iid, pywintypes.IID(str(iid))}) == 1
    assert pywintypes.IID(bytes(16)) == pythoncom.IID_NULL
    for bad in ["8C881DAC-BACF-4CB9-B840-A91E556D2866", "{8C881DAC}", "OruPendrel.NoSuchClass", "{" + "G" * 8 + "}"]:
        with pytest.raises(pywintypes.com_error) as e:
            pywintypes.IID(bad)
        assert e.value.hresult == CO_E_CLASSSTRING
    assert pythoncom.CoInitialize() is None
    assert pythoncom.CoInitializeEx(pythoncom.COINIT_MULTITHREADED) is None
    assert pythoncom.CoUninitialize() is None
    calc = client.Dispatch("OruPendrel.Arithmetic")
    calc.Equation = "2"
    assert calc.Value == 2, "objects work after CoUninitialize: there is no apartment"


SHOW = "import sys, win32com, pywintypes; print(win32com.__file__); print(sys.argv[1:])\n"


def test_a_real_pywin32_is_never_shadowed_unless_asked(tmp_path):
    script = tmp_path / "show.py"
    script.write_text(SHOW)
    real = tmp_path / "site"
    (real / "win32com").mkdir(parents=True)
    (real / "win32com" / "__init__.py").write_text("")
    (real / "pywintypes.py").write_text("")
    base = dict(os.environ)
    ours = _run(["-m", "pendrel.compat", str(script), "a", "--b"], base)
    assert "pendrel/compat/win32com/__init__.py" in ours.stdout and "['a', '--b']" in ours.stdout
    beside = dict(base, PYTHONPATH=os.pathsep.join([base["PYTHONPATH"], str(real)]))
    kept = _run(["-m", "pendrel.compat", str(script)], beside)
    assert kept.stdout.splitlines()[0] == str(real / "win32com" / "__init__.py")
    assert "pywin32 is installed" in kept.stderr
    forced = _run(["-m", "pendrel.compat", "--force", str(script)], beside)
    assert "pendrel/compat/win32com/__init__.py" in forced.stdout
    # Importing the package installs nothing; install() from code does.
    check = ("import importlib.util, pendrel, pendrel.compat, sys\n"
             "print(importlib.util.find_spec('win32com') is None, 'pywintypes' in sys.modules)\n"
             "print(pendrel.compat.install(), pendrel.compat.install())\n"
             "import win32com.client, pythoncom, pywintypes\n"
             "print(pythoncom.com_error is pywintypes.com_error, win32com.client.Dispatch.__module__)\n"
             "pendrel.compat.uninstall()\n"
             "print(pendrel.compat.installed(), [n for n in ('win32com', 'win32com.client', 'pywintypes', 'pythoncom') if n in sys.modules])\n")
    out = _run(["-c", check], base).stdout.splitlines()
    assert out == ["True False", "True True", "True pendrel.compat.win32com.client", "False []"]


def test_the_runner_reports_its_own_misuse(tmp_path):
    assert _run(["-m", "pendrel.compat"], dict(os.environ), check=False).returncode == 2
    missing = _run(["-m", "pendrel.compat", str(tmp_path / "none.py")], dict(os.environ), check=False)
    assert missing.returncode == 2 and "can't open file" in missing.stderr
    failing = tmp_path / "failing.py"
    failing.write_text("import sys\nsys.exit(3)\n")
    assert _run(["-m", "pendrel.compat", str(failing)], dict(os.environ), check=False).returncode == 3
