"""FindFile and TagInterfaceList late-bound from Python, on a sandboxed folder root."""
import os
import subprocess
import sys

import pendrel
import pytest

ff_exists, ff_first, ff_recurse, ff_directory, ff_force_path = 1, 8, 16, 32, 64


@pytest.fixture
def root(tmp_path, monkeypatch):
    """Every special folder below a fresh root; a small tree of files under it."""
    monkeypatch.setenv("PENDREL_FOLDER_ROOT", str(tmp_path / "root"))
    tree = tmp_path / "tree"
    for name in ["a1.csv", "A1.CSV", "b.csv", ".hidden.csv", "sub/a2.csv", "sub/deep/a3.csv"]:
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text("x")
    monkeypatch.setenv("PENDREL_PY_TREE", str(tree))
    return tmp_path


def test_expand_and_find_existing(root):
    finder = pendrel.Dispatch("OruPendrel.FindFile")
    temp = root / "root" / "tmp"
    assert finder.Expand("{$WT}\\log.txt") == f"{temp}/log.txt"
    assert finder.FindExisting("{$WT}\\log.txt") == ""
    temp.mkdir(parents=True)
    (temp / "log.txt").write_text("now")
    assert finder.FindExisting("{$WT}\\log.txt") == f"{temp}/log.txt"
    assert finder.MakeRelative(f"{temp}/sub/log.txt") == "{$WT}\\sub\\log.txt"
    assert finder.MakeRelative("D:\\Data\\x.dat") == "D:\\Data\\x.dat"


@pytest.mark.parametrize(
    "text, flags, expected",
    [
        ("$T/a*.csv", 0, "$T/A1.CSV|$T/a1.csv"),
        ("$T\\a*.csv|$T/a1.csv", 0, "$T/A1.CSV|$T/a1.csv"),
        ("$T/*.csv", ff_recurse, "$T/A1.CSV|$T/a1.csv|$T/b.csv|$T/sub/a2.csv|$T/sub/deep/a3.csv"),
        ("$T/deep", ff_recurse | ff_directory, "$T/sub/deep"),
        ("$T/none.csv|$T/b.csv", ff_exists, "$T/b.csv"),
        ("$T/none.csv|$T/b.csv", ff_first, "$T/none.csv"),
        ("{$ENV:pendrel_py_tree}\\sub\\a2.csv", ff_exists, "$T/sub/a2.csv"),
        ("{$ENV:PENDREL_PY_TREE}", 0, "$T"),
        ("{$ENV:PENDREL_PY_TREE\\b.csv", 0, ""),
        ("{$INI:$T/../paths.ini,Paths,Tree,C:\\Data}\\b.csv", 0, "$T/b.csv"),
        ("{$INI:$T/../paths.ini,Paths,Missing,'C:\\a,b'}\\b.csv", 0, "C:\\a,b\\b.csv"),
        ("relative\\a*.csv", 0, ""),
        ("C:\\Data\\a*.csv|C:\\Data\\a.csv", 0, "C:\\Data\\a.csv"),
        ("$T/made/x.dat", ff_force_path, "$T/made/x.dat"),
    ],
)
def test_list(root, text, flags, expected):
    tree = str(root / "tree")
    (root / "paths.ini").write_text(f"[paths]\ntree = {tree}\n")
    finder = pendrel.Dispatch("OruPendrel.FindFile")
    assert finder.List(text.replace("$T", tree), flags) == expected.replace("$T", tree)


def test_force_path_makes_the_folder(root):
    finder = pendrel.Dispatch("OruPendrel.FindFile")
    target = root / "tree" / "new" / "deeper"
    assert finder.List(f"{target}/x.dat", ff_force_path) == f"{target}/x.dat"
    assert target.is_dir()


def test_unknown_registry_root_fails_the_call(root):
    finder = pendrel.Dispatch("OruPendrel.FindFile")
    with pytest.raises(pendrel.ComError) as e:
        finder.List("{$REG:HKU\\Software,Value,x}\\in.dat", 0)
    assert e.value.description == "[AL080] Bad registry key root HKU."
    assert e.value.source == "OruPendrel.FindFile"


def test_tag_list_by_name():
    tags = pendrel.Dispatch("OruPendrel.TagInterfaceList")
    solver = pendrel.Dispatch("OruPendrel.Arithmetic")
    first = tags.Add("SOLVER", solver)
    second = tags.Add("other", pendrel.Dispatch("OruPendrel.Hash"))
    assert second == first + 1
    assert tags.Count == 2
    assert tags.FindByTag("Solver") == first
    assert tags.FindByIndex(1) == second
    assert tags.FindByIndex(2) == -1
    tag, item = tags.Item(first)
    assert tag == "SOLVER"
    item.Equation = "6*7"
    assert solver.Value == 42.0, "Item hands back the very object"
    assert tags.Item(999999) == ("", None)
    tags.Remove(first)
    assert tags.Count == 1 and tags.FindByIndex(0) == second


def test_references_start_at_one_in_a_freshly_loaded_library():
    script = (
        "import pendrel, ctypes, os\n"
        "ctypes.CDLL(os.environ['PENDREL_MODULE']).DllRegisterServer()\n"
        "a = pendrel.Dispatch('OruPendrel.TagInterfaceList')\n"
        "b = pendrel.Dispatch('OruPendrel.TagInterfaceList')\n"
        "h = pendrel.Dispatch('OruPendrel.Hash')\n"
        "r = [a.Add('x', h), b.Add('y', h)]\n"
        "a.Clear()\n"
        "r.append(a.Add('z', h))\n"
        "print(r)\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=dict(os.environ), check=True)
    assert out.stdout.strip() == "[1, 2, 3]"
