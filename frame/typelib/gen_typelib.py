#!/usr/bin/env python3
"""Generates the host header, the frame's type tables and the published-method shims from a
module's type library IDL source (every module built on the frame has one). The host header is
pendrel/<library name>.h.

    gen_typelib.py SOURCE.idl HEADER_OUT TABLES_OUT SHIMS_OUT

Outputs are rewritten only when their content changes, so the build does not redo work.
"""
import os
import re
import sys
from dataclasses import dataclass, field

# ---- Reading the IDL -------------------------------------------------------------------------

TOKEN = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|(?P<str>"(?:[^"\\]|\\.)*")|(?P<word>[A-Za-z_][A-Za-z0-9_]*)'
                   r'|(?P<num>0x[0-9A-Fa-f]+|[0-9]+(?:\.[0-9]+)?)|(?P<uuid>[0-9A-Fa-f]{8}-[0-9A-Fa-f-]{27})'
                   r'|(?P<punct>[\[\](){};:,=*])', re.S)


def tokenize(text):
    out, pos = [], 0
    uuid_re = re.compile(r'[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}')
    while pos < len(text):
        m = uuid_re.match(text, pos)
        if m:
            out.append(('uuid', m.group(0)))
            pos = m.end()
            continue
        m = TOKEN.match(text, pos)
        if not m:
            line = text.count('\n', 0, pos) + 1
            raise SystemExit(f'IDL line {line}: cannot read {text[pos:pos + 20]!r}')
        pos = m.end()
        for kind in ('str', 'word', 'num', 'punct'):
            if m.group(kind) is not None:
                value = m.group(kind)
                if kind == 'str':
                    value = bytes(value[1:-1], 'utf-8').decode('unicode_escape')
                out.append((kind, value))
                break
    return out


class Parser:
    def __init__(self, tokens):
        self.t, self.i = tokens, 0

    def peek(self, offset=0):
        return self.t[self.i + offset] if self.i + offset < len(self.t) else ('eof', '')

    def take(self, value=None):
        tok = self.peek()
        if value is not None and tok[1] != value:
            raise SystemExit(f'IDL: expected {value!r}, found {tok[1]!r} (token {self.i})')
        self.i += 1
        return tok[1]

    def attributes(self):
        attrs = {}
        if self.peek()[1] != '[':
            return attrs
        self.take('[')
        while True:
            name = self.take()
            if self.peek()[1] == '(':
                self.take('(')
                args = []
                while self.peek()[1] != ')':
                    args.append(self.take())
                self.take(')')
                attrs[name] = ''.join(args)
            else:
                attrs[name] = True
            if self.peek()[1] == ',':
                self.take(',')
                continue
            self.take(']')
            return attrs

    def type_ref(self):
        name = self.take()
        stars = 0
        while self.peek()[1] == '*':
            self.take('*')
            stars += 1
        return name, stars


@dataclass
class Param:
    name: str
    type: str
    stars: int
    attrs: dict


@dataclass
class Member:
    name: str
    attrs: dict
    returns: str
    params: list


@dataclass
class TypeDef:
    kind: str  # 'interface', 'coclass', 'enum'
    name: str
    attrs: dict
    base: str = ''
    members: list = field(default_factory=list)
    impls: list = field(default_factory=list)   # (name, attrs) for coclasses
    consts: list = field(default_factory=list)  # (name, value) for enums


def parse(text):
    p = Parser(tokenize(text))
    lib_attrs = p.attributes()
    p.take('library')
    lib_name = p.take()
    p.take('{')
    types = []
    while p.peek()[1] != '}':
        if p.peek()[1] == 'importlib':
            p.take(); p.take('('); p.take(); p.take(')'); p.take(';')
            continue
        attrs = p.attributes()
        kind = p.take()
        name = p.take()
        td = TypeDef(kind, name, attrs)
        if kind == 'interface':
            p.take(':')
            td.base = p.take()
            p.take('{')
            while p.peek()[1] != '}':
                mattrs = p.attributes()
                ret = p.take()
                mname = p.take()
                p.take('(')
                params = []
                while p.peek()[1] != ')':
                    pattrs = p.attributes()
                    ptype, stars = p.type_ref()
                    pname = ''
                    if p.peek()[0] == 'word':
                        pname = p.take()
                    params.append(Param(pname, ptype, stars, pattrs))
                    if p.peek()[1] == ',':
                        p.take(',')
                p.take(')')
                p.take(';')
                td.members.append(Member(mname, mattrs, ret, params))
        elif kind == 'coclass':
            p.take('{')
            while p.peek()[1] != '}':
                iattrs = p.attributes()
                p.take('interface')
                td.impls.append((p.take(), iattrs))
                p.take(';')
        elif kind == 'enum':
            p.take('{')
            while p.peek()[1] != '}':
                cname = p.take()
                p.take('=')
                td.consts.append((cname, int(p.take(), 0)))
                if p.peek()[1] == ',':
                    p.take(',')
        else:
            raise SystemExit(f'IDL: unknown declaration {kind}')
        p.take('}')
        p.take(';')
        types.append(td)
    p.take('}')
    return lib_name, lib_attrs, types


# ---- Type model ------------------------------------------------------------------------------

EXTERNAL = {  # types taken from the standard library "stdole2.tlb": href = 0x10000 + index
    'IUnknown': 0, 'IDispatch': 1, 'IPictureDisp': 2, 'GUID': 3,
}
SCALARS = {  # IDL name: (VARTYPE, C++ type, VARIANT field)
    'BSTR': ('VT_BSTR', 'BSTR', 'bstrVal'),
    'long': ('VT_I4', 'int32_t', 'lVal'),
    'short': ('VT_I2', 'SHORT', 'iVal'),
    'double': ('VT_R8', 'double', 'dblVal'),
    'VARIANT_BOOL': ('VT_BOOL', 'VARIANT_BOOL', 'boolVal'),
    'VARIANT': ('VT_VARIANT', 'VARIANT', None),
    'HRESULT': ('VT_HRESULT', 'HRESULT', None),
    'void': ('VT_VOID', 'void', None),
}


def guid_init(text):
    parts = text.split('-')
    d4 = parts[3] + parts[4]
    bytes_ = ', '.join('0x' + d4[i:i + 2].upper() for i in range(0, 16, 2))
    return f'{{0x{parts[0].upper()}, 0x{parts[1].upper()}, 0x{parts[2].upper()}, {{{bytes_}}}}}'


def cstr16(s):
    if s is None:
        return 'nullptr'
    return 'u"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


class Model:
    def __init__(self, lib_name, lib_attrs, types):
        self.lib_name, self.lib_attrs, self.types = lib_name, lib_attrs, types
        self.source = ''  # the IDL file, named from the top of the tree
        self.index = {t.name: i for i, t in enumerate(types)}

    def kind_of(self, name):
        if name in self.index:
            t = self.types[self.index[name]]
            if t.kind == 'interface':
                return 'dual' if 'dual' in t.attrs else 'plain'
            return t.kind
        if name in ('IUnknown',):
            return 'unknown'
        if name in ('IDispatch', 'IPictureDisp'):
            return 'dual'
        if name == 'GUID':
            return 'record'
        return 'scalar'

    def href(self, name):
        if name in self.index:
            return self.index[name]
        return 0x10000 + EXTERNAL[name]

    def is_interface(self, name):
        return self.kind_of(name) in ('dual', 'plain', 'unknown')

    def typedesc(self, p):
        """(base VARTYPE, href, pointer levels) as stored: interfaces carry one implicit level."""
        name, stars = p.type, p.stars
        if name in SCALARS:
            return SCALARS[name][0], -1, stars
        if name == 'IUnknown':
            return 'VT_UNKNOWN', -1, stars - 1
        if name == 'IDispatch':
            return 'VT_DISPATCH', -1, stars - 1
        return 'VT_USERDEFINED', self.href(name), stars

    def arg_kind(self, p):
        """How the invoker carries the value: the VARTYPE it coerces to and an interface id."""
        name = p.type
        if name in SCALARS:
            return SCALARS[name][0], None
        kind = self.kind_of(name)
        if kind == 'enum':
            return 'VT_I4', None
        if kind == 'record':
            return 'VT_RECORD', None
        if kind == 'unknown':
            return 'VT_UNKNOWN', None
        if kind == 'dual':
            return 'VT_DISPATCH', name
        return 'VT_UNKNOWN', name

    def cpp_type(self, p, in_header=True):
        name = p.type
        if 'hostptr' in p.attrs:
            base = 'intptr_t'
        elif name in SCALARS:
            base = SCALARS[name][1]
        else:
            base = name
        return base + '*' * p.stars

    def is_out(self, p):
        return 'out' in p.attrs


# ---- Host header -----------------------------------------------------------------------------

def method_name(m):
    if 'propget' in m.attrs:
        return 'get_' + m.name
    if 'propput' in m.attrs:
        return 'put_' + m.name
    return m.name


def param_decl(model, p, i):
    return f'{model.cpp_type(p)} {p.name or "Value"}'


def generated_note(model):
    return f'// Generated from {model.source} by gen_typelib.py. Do not edit.'


def gen_header(model):
    L = [generated_note(model),
         '// The interfaces, classes and enumerations of the ' + model.lib_name + ' type library, for hosts',
         '// that call the module through vtable slots.',
         '#pragma once', '', '#include <cstdint>', '', '#include "pendrel/com.h"', '#include "pendrel/com_util.h"', '']
    L.append(f'inline constexpr GUID LIBID_{model.lib_name}{guid_init(model.lib_attrs["uuid"])};')
    L.append('')
    for t in model.types:
        if t.kind == 'enum':
            L.append(f'enum {t.name} : int32_t {{')
            for n, v in t.consts:
                L.append(f'  {n} = {v},')
            L.append('};')
            L.append('')
    for t in model.types:
        if t.kind == 'interface':
            L.append(f'struct {t.name};')
    L.append('')
    for t in model.types:
        if t.kind == 'coclass':
            L.append(f'inline constexpr CLSID CLSID_{t.name}{guid_init(t.attrs["uuid"])};')
        elif t.kind == 'interface':
            L.append(f'inline constexpr IID IID_{t.name}{guid_init(t.attrs["uuid"])};')
    L.append('')
    for t in model.types:
        if t.kind != 'interface':
            continue
        if 'helpstring' in t.attrs:
            L.append(f'// {t.attrs["helpstring"]}')
        L.append(f'struct {t.name} : {t.base} {{')
        for m in t.members:
            ret = SCALARS[m.returns][1]
            params = ', '.join(param_decl(model, p, i) for i, p in enumerate(m.params))
            L.append(f'  virtual {ret} STDMETHODCALLTYPE {method_name(m)}({params}) = 0;')
        L.append('};')
        L.append('')
    L.append('namespace pendrel {')
    for t in model.types:
        if t.kind == 'interface':
            L.append(f'template <> inline constexpr GUID uuidof_v<::{t.name}> = IID_{t.name};')
    L.append('}  // namespace pendrel')
    L.append('')
    return '\n'.join(L)


# ---- Frame tables ----------------------------------------------------------------------------

def thunk(model, t, m, fname):
    args = []
    for i, p in enumerate(m.params):
        vt, iid = model.arg_kind(p)
        if model.is_out(p):
            if p.type == 'VARIANT':
                args.append(f'&a[{i}]')
            elif vt in ('VT_UNKNOWN', 'VT_DISPATCH'):
                args.append(f'reinterpret_cast<{model.cpp_type(p)}>(&a[{i}].byref)')
            elif model.kind_of(p.type) == 'enum':
                args.append(f'reinterpret_cast<{p.type}*>(&a[{i}].lVal)')
            else:
                args.append(f'&a[{i}].{SCALARS[p.type][2]}')
        else:
            if p.type == 'VARIANT':
                args.append(f'a[{i}]')
            elif model.kind_of(p.type) == 'enum':
                args.append(f'static_cast<{p.type}>(a[{i}].lVal)')
            elif vt == 'VT_RECORD':
                args.append(f'*static_cast<const GUID*>(a[{i}].byref)')
            elif vt in ('VT_UNKNOWN', 'VT_DISPATCH'):
                args.append(f'static_cast<{model.cpp_type(p)}>(a[{i}].byref)')
            else:
                args.append(f'a[{i}].{SCALARS[p.type][2]}')
    unused = '' if m.params else ' (void)a;'
    return (f'HRESULT {fname}(void* self, VARIANT* a) {{{unused}\n'
            f'  return static_cast<::{t.name}*>(self)->{method_name(m)}({", ".join(args)});\n}}')


def gen_tables(model):
    L = [generated_note(model),
         '#include "frame/typelib/type_tables.h"', f'#include "pendrel/{model.lib_name}.h"', '',
         'namespace pendrel::frame::typelib {', 'namespace {', '']
    iids = []
    for ti, t in enumerate(model.types):
        if t.kind == 'interface':
            dual = 'dual' in t.attrs
            for mi, m in enumerate(t.members):
                if m.params:
                    rows = []
                    for p in m.params:
                        base, href, ptrs = model.typedesc(p)
                        vt, iid = model.arg_kind(p)
                        flags = []
                        if 'in' in p.attrs:
                            flags.append('PARAMFLAG_FIN')
                        if 'out' in p.attrs:
                            flags.append('PARAMFLAG_FOUT')
                        if 'retval' in p.attrs:
                            flags.append('PARAMFLAG_FRETVAL')
                        iid_ref = f'&IID_{iid}' if iid else 'nullptr'
                        rows.append(f'    {{{cstr16(p.name)}, {base}, {href}, {ptrs}, '
                                    f'static_cast<USHORT>({" | ".join(flags) or "0"}), {vt}, {iid_ref}}},')
                    L.append(f'const ParamInfo kParams_{ti}_{mi}[] = {{')
                    L.extend(rows)
                    L.append('};')
                if dual:
                    L.append(thunk(model, t, m, f'thunk_{ti}_{mi}'))
            L.append(f'const FuncInfo kFuncs_{ti}[] = {{')
            base_slots = 7 if dual else 3
            if t.base in model.index:
                base_slots = 3 + len(model.types[model.index[t.base]].members)
            for mi, m in enumerate(t.members):
                inv = ('INVOKE_PROPERTYGET' if 'propget' in m.attrs else
                       'INVOKE_PROPERTYPUT' if 'propput' in m.attrs else 'INVOKE_FUNC')
                params = f'kParams_{ti}_{mi}' if m.params else 'nullptr'
                th = f'thunk_{ti}_{mi}' if dual else 'nullptr'
                L.append(f'    {{{cstr16(m.name)}, {int(m.attrs["id"], 0)}, {inv}, {base_slots + mi}, {params}, '
                         f'{len(m.params)}, {cstr16(m.attrs.get("helpstring"))}, {SCALARS[m.returns][0]}, {th}}},')
            L.append('};')
        elif t.kind == 'coclass':
            L.append(f'const ImplInfo kImpls_{ti}[] = {{')
            for name, attrs in t.impls:
                flags = 'IMPLTYPEFLAG_FDEFAULT' if 'default' in attrs else '0'
                L.append(f'    {{{model.href(name)}, {flags}}},')
            L.append('};')
        elif t.kind == 'enum':
            L.append(f'const ConstInfo kConsts_{ti}[] = {{')
            for n, v in t.consts:
                L.append(f'    {{{cstr16(n)}, {v}}},')
            L.append('};')
    L.append('')
    L.append('const TypeData kTypes[] = {')
    for ti, t in enumerate(model.types):
        if t.kind == 'interface':
            dual = 'dual' in t.attrs
            kind = 'TKIND_DISPATCH' if dual else 'TKIND_INTERFACE'
            flags = ['TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE'] if dual else []
            if 'oleautomation' in t.attrs:
                flags.append('TYPEFLAG_FOLEAUTOMATION')
            base = model.href(t.base)
            base_slots = 7 if dual else 3
            if t.base in model.index:
                base_slots = 3 + len(model.types[model.index[t.base]].members)
            L.append(f'    {{{cstr16(t.name)}, {guid_init(t.attrs["uuid"])}, {kind}, '
                     f'static_cast<WORD>({" | ".join(flags) or "0"}), {cstr16(t.attrs.get("helpstring"))}, '
                     f'kFuncs_{ti}, {len(t.members)}, nullptr, 0, nullptr, 0, {base}, '
                     f'{base_slots + len(t.members)}}},')
        elif t.kind == 'coclass':
            L.append(f'    {{{cstr16(t.name)}, {guid_init(t.attrs["uuid"])}, TKIND_COCLASS, TYPEFLAG_FCANCREATE, '
                     f'{cstr16(t.attrs.get("helpstring"))}, nullptr, 0, kImpls_{ti}, {len(t.impls)}, nullptr, 0, -1, 0}},')
        else:
            L.append(f'    {{{cstr16(t.name)}, {guid_init(t.attrs["uuid"])}, TKIND_ENUM, 0, '
                     f'{cstr16(t.attrs.get("helpstring"))}, nullptr, 0, nullptr, 0, kConsts_{ti}, {len(t.consts)}, -1, 0}},')
    L.append('};')
    L.append('')
    L.append('}  // namespace')
    L.append('')
    major, minor = model.lib_attrs.get('version', '1.0').split('.')
    L.append('const LibData kLibrary = {')
    L.append(f'    {cstr16(model.lib_name)}, {guid_init(model.lib_attrs["uuid"])}, {major}, {minor}, '
             f'{model.lib_attrs.get("lcid", "0")}, SYS_WIN32, {cstr16(model.lib_attrs.get("helpstring"))}, '
             f'kTypes, {len(model.types)}}};')
    L.append('')
    L.append('}  // namespace pendrel::frame::typelib')
    L.append('')
    return '\n'.join(L)


# ---- Published-method shims ------------------------------------------------------------------

def gen_shims(model):
    """One shim per dual interface: the vtable hosts call. Each member clears its out parameters
    (the callee's duty, whatever the body then does), hands the call to the object, and frees and
    clears them again when the object fails."""
    L = [generated_note(model),
         '// The vtables that hosts reach for the dual interfaces of this library\'s objects. Every',
         '// member clears its out parameters before the object\'s own method runs and, when the method',
         '// fails, frees what it stored there: a failing call leaves the caller nothing to free.',
         '#pragma once', '', '#include "frame/out_params.h"', f'#include "pendrel/{model.lib_name}.h"', '',
         'namespace pendrel::frame {', '', 'class TComObject;', '',
         '// Published<I, Object>: the shim for interface I of the object class Object, a final class',
         '// derived from TComObject. Specialised below for every dual interface.',
         'template <class I, class Object>', 'struct Published;', '']
    for t in model.types:
        if t.kind != 'interface' or 'dual' not in t.attrs:
            continue
        L.append('template <class Object>')
        L.append(f'struct Published<::{t.name}, Object> final : ::{t.name} {{')
        L.append('  TComObject* owner = nullptr;')
        L.append('  Object* self() const { return static_cast<Object*>(owner); }')
        L.append('  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {'
                 ' return self()->QueryInterface(riid, ppv); }')
        L.append('  ULONG STDMETHODCALLTYPE AddRef() override { return self()->AddRef(); }')
        L.append('  ULONG STDMETHODCALLTYPE Release() override { return self()->Release(); }')
        L.append('  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {'
                 ' return self()->GetTypeInfoCount(count); }')
        L.append('  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {'
                 ' return self()->GetTypeInfo(index, lcid, info); }')
        L.append('  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,'
                 ' DISPID* ids) override {')
        L.append('    return self()->GetIDsOfNames(riid, names, count, lcid, ids);')
        L.append('  }')
        L.append('  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,'
                 ' VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {')
        L.append('    return self()->Invoke(id, riid, lcid, flags, params, result, excep, argErr);')
        L.append('  }')
        for m in t.members:
            ret = SCALARS[m.returns][1]
            decl = ', '.join(param_decl(model, p, i) for i, p in enumerate(m.params))
            names = ', '.join(p.name or 'Value' for p in m.params)
            outs = [p.name or 'Value' for p in m.params if model.is_out(p)]
            L.append(f'  {ret} STDMETHODCALLTYPE {method_name(m)}({decl}) override {{')
            if not outs:
                L.append(f'    return self()->{method_name(m)}({names});')
            else:
                for o in outs:
                    L.append(f'    clearOut({o});')
                L.append(f'    const HRESULT status = self()->{method_name(m)}({names});')
                L.append('    if (FAILED(status)) {')
                for o in outs:
                    L.append(f'      releaseOut({o});')
                L.append('    }')
                L.append('    return status;')
            L.append('  }')
        L.append('};')
        L.append('')
    L.append('}  // namespace pendrel::frame')
    L.append('')
    return '\n'.join(L)


def write_if_changed(path, content):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(content)


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as f:
        model = Model(*parse(f.read()))
    # The source as named from the top of the tree, for the note at the head of each output.
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    model.source = os.path.relpath(os.path.abspath(sys.argv[1]), top)
    write_if_changed(sys.argv[2], gen_header(model))
    write_if_changed(sys.argv[3], gen_tables(model))
    write_if_changed(sys.argv[4], gen_shims(model))


if __name__ == '__main__':
    main()
