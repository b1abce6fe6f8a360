"""Writes type stubs (.pyi) for a type library, so that editors complete the members of
late-bound objects and show their help strings.

    python3 -m pendrel.makepy [LIBID] [--module PATH] [--package] [-o FILE]

LIBID is the braced library identifier (default: the OruPendrel library); the library is the
registered one, or the one stored in the module file PATH. The stub declares one class per
interface and the enumeration constants; with --package it is the stub of the pendrel package
itself (`pendrel/__init__.pyi`), whose Dispatch and QueryInterface return the class that fits
the ProgID, CLSID or interface named. Without -o the stub goes to standard output.
"""
import argparse
import keyword
import sys

DEFAULT_LIBID = "{42E66F6F-1055-4C14-A5EB-236F4AA940CE}"

_SCALARS = {"BSTR": "str", "long": "int", "short": "int", "double": "float", "VARIANT_BOOL": "bool",
            "VARIANT": "Any", "void": "None"}


def _py_type(type_, own):
    name, kind = type_
    if kind == "enum":
        return "int"
    if kind == "record":
        return "str"  # a GUID, as its braced text
    if kind == "interface":
        if name == "IDispatch":
            return "DispatchObject"
        return name if name in own else "Any"
    return _SCALARS.get(name, "Any")


def _ident(name):
    return name + "_" if keyword.iskeyword(name) else name


def _doc(help_, indent):
    if not help_:
        return []
    text = help_.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    return [indent + '"""' + text + '"""']


def _interface(t, own):
    lines = [f"class {t['name']}(DispatchObject):"]
    lines += _doc(t["help"], "    ")
    members = t["members"]
    by_name = {}
    for m in members:
        by_name.setdefault(m["name"], []).append(m)
    body = []
    for name, forms in by_name.items():
        get = next((m for m in forms if m["kind"] == "get" and not m["params"]), None)
        put = next((m for m in forms if m["kind"] == "put"), None)
        call = next((m for m in forms if m["kind"] == "method" or (m["kind"] == "get" and m["params"])), None)
        help_ = next((m["help"] for m in forms if m["help"]), None)
        if get or put:
            type_ = _py_type(get["result"], own) if get and get["result"] else \
                _py_type(put["params"][0]["type"], own) if put else "Any"
            if get and put:
                body.append(f"    {_ident(name)}: {type_}")
                body += _doc(help_, "    ")
            elif get:
                body.append("    @property")
                body.append(f"    def {_ident(name)}(self) -> {type_}:")
                body += _doc(help_, "        ") or ["        ..."]
            else:
                body.append(f"    {_ident(name)}: {type_}  # write-only")
                body += _doc(help_, "    ")
        if call:
            ins = [p for p in call["params"] if not p["out"]]
            outs = [p for p in call["params"] if p["out"]]
            args = ", ".join(["self"] + [f"{_ident(p['name'])}: {_py_type(p['type'], own)}" for p in ins])
            results = ([_py_type(call["result"], own)] if call["result"] else []) + \
                      [_py_type(p["type"], own) for p in outs]
            ret = "None" if not results else results[0] if len(results) == 1 else f"tuple[{', '.join(results)}]"
            body.append(f"    def {_ident(name)}({args}) -> {ret}:")
            body += _doc(help_, "        ") or ["        ..."]
    return lines + (body or ["    ..."]) + [""]


_PACKAGE_HEAD = '''\
"""Late-bound access to Pendrel02 objects from Python (type stub)."""
from typing import Any, Literal, overload


class ComError(Exception):
    hresult: int
    description: str
    source: str
    helpfile: str
    helpcontext: int
    row: int | None
    def __init__(self, hresult: int, description: str = ..., source: str = ..., helpfile: str = ...,
                 helpcontext: int = ...) -> None: ...


class ComAttributeError(ComError, AttributeError): ...


class Variant:
    varianttype: int
    value: Any
    def __init__(self, vt: int, value: Any) -> None: ...


class TypeInfo:
    def GetTypeAttr(self) -> Any: ...
    def GetDocumentation(self, memid: int) -> tuple[str | None, str | None, int, str | None]: ...
    def GetNames(self, memid: int) -> tuple[str, ...]: ...
    def GetFuncDesc(self, index: int) -> Any: ...
    def GetIDsOfNames(self, *names: str) -> list[int]: ...


class DispatchObject:
    def __getattr__(self, name: str) -> Any: ...
    def __setattr__(self, name: str, value: Any) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def GetTypeInfo(self) -> TypeInfo: ...
    def QueryInterface(self, iid: object) -> DispatchObject: ...


def CLSIDFromProgID(prog_id: str) -> str: ...


def evaluate(equation: str, /, *, errors: Literal["raise", "nan"] = ..., threads: int = ...,
             **columns: Any) -> Any: ...

'''


def stub(library, package=False):
    own = {t["name"] for t in library["interfaces"] if t["dispatchable"]}
    lines = [f"# Generated by pendrel.makepy from the type library {library['name']} {library['libid']}.",
             "# Do not edit: run python3 -m pendrel.makepy again."]
    if package:
        lines.append(_PACKAGE_HEAD)
    else:
        lines += ["from typing import Any", "", "from pendrel import DispatchObject", "", ""]
    for t in library["interfaces"]:
        if t["dispatchable"]:
            lines += _interface(t, own) + [""]
    lines.append(f"class _{library['name']}Constants:")
    consts = [(n, v) for e in library["enums"] for n, v in e["constants"]]
    lines += [f"    {_ident(n)}: int  # {v}" for n, v in consts] or ["    ..."]
    lines += ["", ""]
    if not package:
        lines.append(f"constants: _{library['name']}Constants")
        return "\n".join(lines) + "\n"
    lines.append(f"constants: _{library['name']}Constants")
    lines.append("")
    lines.append("")
    for c in library["coclasses"]:
        default = next((n for n, is_default in c["interfaces"] if is_default), None)
        if default not in own:
            continue
        keys = [f"{library['name']}.{c['name']}", c["guid"]]
        literal = ", ".join(f'"{k}"' for k in keys)
        lines += ["@overload", f"def Dispatch(prog_id_or_clsid: Literal[{literal}]) -> {default}: ..."]
    lines += ["@overload", "def Dispatch(prog_id_or_clsid: str) -> DispatchObject: ...", ""]
    for name in sorted(own):
        guid = next(t["guid"] for t in library["interfaces"] if t["name"] == name)
        lines += ["@overload",
                  f'def QueryInterface(object: DispatchObject, interface: Literal["{name}", "{guid}"]) -> {name}: ...']
    lines += ["@overload", "def QueryInterface(object: DispatchObject, interface: str) -> DispatchObject: ...", ""]
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m pendrel.makepy", description=__doc__.split("\n\n")[0])
    parser.add_argument("libid", nargs="?", default=DEFAULT_LIBID, help="braced library identifier")
    parser.add_argument("--module", default="", help="read the library from this module file")
    parser.add_argument("--package", action="store_true", help="write the pendrel package's own stub")
    parser.add_argument("-o", "--output", help="the .pyi file to write (default: standard output)")
    args = parser.parse_args(argv)
    from pendrel._native import _describe_library

    text = stub(_describe_library(args.libid, args.module), package=args.package)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
