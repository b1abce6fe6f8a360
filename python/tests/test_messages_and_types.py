"""What scripts see beyond the values: ComError's text with its line breaks, a registry folder
that is missing or unreadable named in the error, typed values (pendrel.Variant and pywin32's
VARIANT), the type description and further interfaces through `_oleobj_`, class identifiers by
ProgID, and members of an object without a type description (a picture's SaveAsFile)."""
import datetime
import os
import subprocess
import sys
import traceback

import pendrel
import pytest
from pendrel.compat import pythoncom, pywintypes
from pendrel.compat.win32com import client

ARITHMETIC_CLSID = "{15E07F3C-E16A-48F7-AE96-4CFF37CBE757}"
ILOCALE = "{8C881DAC-BACF-4CB9-B840-A91E556D2866}"


@pytest.mark.parametrize("prog_id, equation", [
    ("OruPendrel.Arithmetic", "1/0"),
    ("OruPendrel.Arithmetic", "2 +* 3"),
    ("OruPendrel.ArithmeticEx", "'a' + "),
])
def test_com_error_shows_the_second_line_as_a_line(prog_id, equation):
    calc = pendrel.Dispatch(prog_id)
    calc.Equation = equation
    with pytest.raises(pendrel.ComError) as e:
        calc.Value
    description = e.value.description
    assert "\r" in description, "the contract's text keeps its carriage return"
    first, second = description.split("\r", 1)
    assert str(e.value) == first + "\n" + second
    shown = "".join(traceback.format_exception_only(type(e.value), e.value))
    assert shown.splitlines()[-1] == second and "\r" not in shown
    # The pywin32 layer's excepinfo keeps the exact text too.
    wrapped = client.Dispatch(prog_id)
    wrapped.Equation = equation
    with pytest.raises(pywintypes.com_error) as c:
        wrapped.Value
    assert c.value.excepinfo[2] == description


def run_python(code, env, user=None, args=()):
    return subprocess.run([sys.executable, "-c", code, *args], env=env, capture_output=True, text=True, timeout=120,
                          user=user)


@pytest.mark.parametrize("case", ["missing", "unreadable"])
def test_a_registry_folder_that_cannot_serve_is_named_in_dispatch(tmp_path, case):
    folder = tmp_path / "registry"
    user = None
    if case == "unreadable":
        folder.mkdir(mode=0o000)
        if os.getuid() == 0:  # root reads any folder: ask as nobody
            os.chmod(tmp_path, 0o755)
            user = "nobody"
    env = dict(os.environ, PENDREL_REGISTRY_DIR=str(folder))
    code = ("import pendrel\n"
            "from pendrel.compat.win32com import client\n"
            "from pendrel.compat import pywintypes\n"
            "for make in (pendrel.Dispatch, client.Dispatch):\n"
            "    try:\n"
            "        make('OruPendrel.Hash')\n"
            "    except pendrel.ComError as e:\n"
            "        print('%08X|%s' % (e.hresult & 0xFFFFFFFF, e))\n"
            "    except pywintypes.com_error as e:\n"
            "        print('%08X|%s' % (e.hresult & 0xFFFFFFFF, e.strerror))\n")
    out = run_python(code, env, user)
    assert out.returncode == 0, out.stderr
    native, layer = out.stdout.splitlines()
    status, text = native.split("|", 1)
    expected = {"missing": ("80070003", "which is not an existing folder"),
                "unreadable": ("80070005", "which this user may not read")}[case]
    assert status == expected[0]
    assert text.startswith(f"no class 'OruPendrel.Hash' is registered: PENDREL_REGISTRY_DIR names '{folder}', ")
    assert expected[1] in text
    assert layer.startswith(expected[0] + "|")
    assert (case == "unreadable") == folder.exists(), "a missing folder was made"


@pytest.mark.parametrize("vt, value, back", [
    (pythoncom.VT_I2, 7, (pythoncom.VT_I2, 7)),
    (pythoncom.VT_I2, "7", (pythoncom.VT_I2, 7)),
    (pythoncom.VT_R4, 1.5, (pythoncom.VT_R4, 1.5)),
    (pythoncom.VT_I8, 5, (pythoncom.VT_I8, 5)),
    (pythoncom.VT_BSTR, 12, (pythoncom.VT_BSTR, "12")),
    (pythoncom.VT_BOOL, 1, (pythoncom.VT_BOOL, True)),
    (pythoncom.VT_DATE, 1.5, (pythoncom.VT_DATE, datetime.datetime(1899, 12, 31, 12))),
    (pythoncom.VT_BYREF | pythoncom.VT_I4, 5, (pythoncom.VT_I4, 5)),
    (pythoncom.VT_ARRAY | pythoncom.VT_R8, [1, 2], (pythoncom.VT_ARRAY | pythoncom.VT_R8, [1.0, 2.0])),
    (pythoncom.VT_ARRAY | pythoncom.VT_BSTR, ("a", 2), (pythoncom.VT_ARRAY | pythoncom.VT_BSTR, ["a", "2"])),
    (pythoncom.VT_ARRAY | pythoncom.VT_VARIANT, [1, "b"], (pythoncom.VT_ARRAY | pythoncom.VT_VARIANT, [1, "b"])),
])
def test_typed_values(vt, value, back):
    for typed in (pendrel.Variant(vt, value), client.VARIANT(vt, value)):
        vt_back, value_back = pendrel._native._variant_roundtrip(typed)
        assert (vt_back, value_back) == back


@pytest.mark.parametrize("vt, value", [
    (pythoncom.VT_I2, "seven"),
    (pythoncom.VT_I2, 100000),
    (pythoncom.VT_ARRAY | pythoncom.VT_R8, 5),
    (pythoncom.VT_ARRAY | pythoncom.VT_I4, ["x"]),
])
def test_typed_values_that_do_not_fit_are_refused(vt, value):
    with pytest.raises(TypeError):
        pendrel._native._variant_roundtrip(client.VARIANT(vt, value))


def test_a_typed_value_goes_into_a_call():
    strings = client.Dispatch("OruPendrel.StringFunctions")
    assert strings.MatchCalc("abc", "ABC", client.VARIANT(pythoncom.VT_I2, 1), 0, 0) == 6


def test_type_description_and_interfaces_through_oleobj():
    calc = client.Dispatch("OruPendrel.Arithmetic")
    info = calc._oleobj_.GetTypeInfo()
    attr = info.GetTypeAttr()
    assert info.GetDocumentation(-1)[0] == "IArithmetic"
    assert attr.typekind in (pythoncom.TKIND_DISPATCH, pythoncom.TKIND_INTERFACE)
    members = {info.GetNames(info.GetFuncDesc(i).memid)[0] for i in range(attr.cFuncs)}
    assert {"Equation", "Value", "CallBack"} <= members
    value_id = info.GetIDsOfNames("Value")[0]
    assert info.GetNames(value_id)[0] == "Value"
    locale = calc._oleobj_.QueryInterface(pywintypes.IID(ILOCALE))
    assert client.Dispatch(locale)._oleobj_.GetTypeInfo().GetDocumentation(-1)[0] == "ILocale"
    assert locale == calc._oleobj_, "one object through both interfaces"
    with pytest.raises(pendrel.ComError):
        calc._oleobj_.QueryInterface("{00000000-0000-0000-0000-0000000000AB}")


def test_iid_of_a_prog_id_is_its_class():
    assert pywintypes.IID("OruPendrel.Arithmetic") == ARITHMETIC_CLSID
    assert pythoncom.MakeIID("oruPendrel.arithmetic") == ARITHMETIC_CLSID
    assert pendrel.CLSIDFromProgID("OruPendrel.Arithmetic") == ARITHMETIC_CLSID
    with pytest.raises(pywintypes.com_error) as e:
        pywintypes.IID("OruPendrel.NoSuchClass")
    assert e.value.hresult == -2147221005


PICTURE = """
import os, sys, pendrel
path = sys.argv[1]
open(path + ".ResourceLink", "w").write(
    '<ResourceLinks><section id="*"><item id="a" title="A" type="exec" data="a"/></section></ResourceLinks>')
link = pendrel.Dispatch("OruPendrel.ToolLink")
link.FileName = path + ".ResourceLink"
icon = link.RootItem().SubItem(0).Icon
size = icon.SaveAsFile(path + ".png")
print(size, os.path.getsize(path + ".png"), open(path + ".png", "rb").read(8) == b"\\x89PNG\\r\\n\\x1a\\n")
print(icon.Width, icon.Type)
for name in ("NoSuchMember",):
    try:
        getattr(icon, name)
    except pendrel.ComAttributeError as e:
        print(e)
try:
    icon.Width = 5
except pendrel.ComError as e:
    print(e)
"""


def test_members_of_an_object_without_a_type_description(tmp_path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PENDREL_FOLDER_ROOT=str(tmp_path / "root"))
    out = run_python(PICTURE, env, args=[str(tmp_path / "links")])
    assert out.returncode == 0, out.stderr
    saved, shape, missing, put = out.stdout.splitlines()
    size, on_disk, png = saved.split()
    assert int(size) == int(on_disk) > 0 and png == "True"
    assert shape == "423 1"  # HIMETRIC width, PICTYPE_BITMAP
    assert missing == "an object without a type description has no member 'NoSuchMember'"
    assert put.startswith("setting Width of an object without a type description: ")
