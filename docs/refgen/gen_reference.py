#!/usr/bin/env python3
"""Writes the hosts' reference pages: one Markdown page per creatable class of the type library and
an index, from the IDL (read with the type library generator's own parser), the hand-written
page sources in this folder (examples and the message tables to list) and the code's message
tables.

    gen_reference.py SOURCE.idl SOURCE_ROOT OUT_DIR [--compare COMMITTED_DIR REFRESH_COMMAND]

SOURCE_ROOT is the top of the source tree; message tables are named relative to it. Every page
in OUT_DIR is rewritten; a page source without a class, or a class without a page source, is an
error, so a new class cannot go unpublished. With --compare, the pages just written are compared
with the committed ones, and any page that differs, is missing or is left over fails the run
with the command that refreshes them.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'frame', 'typelib'))
import gen_typelib  # noqa: E402  (the IDL parser and the host header's naming)

BASE_SLOTS = {'IUnknown': 3, 'IDispatch': 7}
INDEX = 'README.md'


def fail(message):
    raise SystemExit('gen_reference.py: ' + message)


# ---- Page sources ------------------------------------------------------------------------------

def read_source(path):
    """(settings, body): `key: value` lines up to a line `---`, then the Markdown to merge in."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    head, sep, body = text.partition('\n---\n')
    if not sep:
        fail(f'{path}: no "---" line after the settings')
    settings = {'messages': [], 'related': [], 'summary': []}
    for line in head.splitlines():
        if not line.strip() or line.startswith('#'):
            continue
        key, colon, value = line.partition(':')
        if not colon or key.strip() not in settings:
            fail(f'{path}: cannot read the setting {line!r}')
        settings[key.strip()].append(value.strip())
    return settings, body.strip('\n')


# ---- Message tables ----------------------------------------------------------------------------

C_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {'n': '\n', 'r': '\r', 't': '\t', '"': '"', '\\': '\\', "'": "'", '0': '\0'}


def c_literal(fragment):
    """The text of adjacent C string literals, read as Windows-1252 like the library's texts."""
    out = bytearray()
    for m in C_STRING.finditer(fragment):
        s, i = m.group(1), 0
        while i < len(s):
            c = s[i]
            if c == '\\':
                nxt = s[i + 1]
                if nxt == 'x':
                    j = i + 2
                    while j < len(s) and j < i + 4 and s[j] in '0123456789abcdefABCDEF':
                        j += 1
                    out.append(int(s[i + 2:j], 16))
                    i = j
                    continue
                out += ESCAPES[nxt].encode('cp1252')
                i += 2
                continue
            out += c.encode('cp1252')
            i += 1
    return out.decode('cp1252')


def comment_above(lines, index):
    """The `//` comment lines directly above line `index`, joined."""
    found = []
    i = index - 1
    while i >= 0 and lines[i].strip().startswith('//'):
        found.insert(0, lines[i].strip()[2:].strip())
        i -= 1
    return ' '.join(found)


ENTRY = re.compile(r'^\s*\{\s*\w+::(\w+)\s*,\s*(".*")\s*\},?\s*$')
CONSTANT = re.compile(r'^\s*inline\s+constexpr\s+char\s+(\w+)\[\]\s*=\s*(.*)$')


def read_messages(root, source):
    """Messages named by one `messages:` setting: `FILE` (its `inline constexpr char` texts), or
    `FILE TABLE [NAME...]` (the entries of an enumeration-paired table, optionally a few)."""
    words = source.split()
    path = os.path.join(root, words[0])
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    found = []
    if len(words) == 1:
        i = 0
        while i < len(lines):
            m = CONSTANT.match(lines[i])
            if m:
                start, literal = i, m.group(2)
                while not literal.rstrip().endswith(';'):
                    i += 1
                    literal += lines[i]
                found.append((m.group(1), c_literal(literal), comment_above(lines, start)))
            i += 1
    else:
        table, wanted = words[1], set(words[2:])
        start = next((i for i, l in enumerate(lines) if re.search(rf'\b{table}\s*\{{\{{', l)), None)
        if start is None:
            fail(f'{words[0]}: no table {table}')
        i = start + 1
        while not lines[i].strip().startswith('}}'):
            m = ENTRY.match(lines[i])
            if m and (not wanted or m.group(1) in wanted):
                found.append((m.group(1), c_literal(m.group(2)), comment_above(lines, i)))
            i += 1
        missing = wanted - {name for name, _, _ in found}
        if missing:
            fail(f'{words[0]}: {table} has no entry {", ".join(sorted(missing))}')
    if not found:
        fail(f'{source}: no messages found')
    return found


# ---- Rendering -----------------------------------------------------------------------------------

def cell(text):
    """Text for a table cell, shown as it reads: Markdown's marks escaped, line breaks as <br>."""
    for mark in '\\`*_[]<>|':
        text = text.replace(mark, '\\' + mark if mark not in '<>' else {'<': '&lt;', '>': '&gt;'}[mark])
    return text.replace('\r\n', '<br>').replace('\r', '<br>').replace('\n', '<br>')


def guid(text):
    return '{' + text.upper() + '}'


def anchor(name):
    return name.lower()


def slot_base(model, name):
    if name in BASE_SLOTS:
        return BASE_SLOTS[name]
    t = model.types[model.index[name]]
    return slot_base(model, t.base) + len(t.members)


def dispid_text(dispid):
    """Large DISPIDs read as the hex numbers the IDL gives them."""
    return f'{dispid} (0x{dispid:08X})' if dispid > 0xFFFF else str(dispid)


def kind_of(m):
    if 'propget' in m.attrs:
        return 'property get'
    if 'propput' in m.attrs:
        return 'property put'
    return 'method'


def direction(p):
    if 'out' in p.attrs:
        return 'out, retval' if 'retval' in p.attrs else 'out'
    return 'in'


def idl_type(p):
    return p.type + '*' * p.stars


def optional_text(p):
    if 'defaultvalue' in p.attrs:
        return f'optional, default `{p.attrs["defaultvalue"]}`'
    if 'optional' in p.attrs:
        return 'optional'
    return ''


def returns_text(m):
    retval = [p for p in m.params if 'retval' in p.attrs]
    if retval:
        p = retval[0]
        return (f'`{p.type + "*" * (p.stars - 1)}` late-bound (the out, retval parameter `{p.name or "Value"}`); '
                'slot-bound the call returns its status')
    if m.returns == 'HRESULT':
        return 'the call\'s status only'
    return f'`{m.returns}` (a callback\'s answer)'


def type_link(model, name, on_page):
    return f'[`{name}`](#{anchor(name)})' if name in on_page else f'`{name}`'


def render_interface(model, t, on_page, level='##'):
    L = [f'{level} {t.name}', '']
    traits = ["dual" if "dual" in t.attrs else "not dual: called through its slots"]
    L.append(f'IID `{guid(t.attrs["uuid"])}`, {traits[0]}, derived from {type_link(model, t.base, on_page)}.'
             + (f' Help string: "{t.attrs["helpstring"]}".' if 'helpstring' in t.attrs else ''))
    L.append('')
    first = slot_base(model, t.base)
    L += ['| DISPID | Member | Kind | Slot | Help string |', '|---:|---|---|---:|---|']
    for i, m in enumerate(t.members):
        L.append(f'| {dispid_text(int(m.attrs["id"], 0))} | [{m.name}](#{anchor(t.name + "-" + gen_typelib.method_name(m))}) '
                 f'| {kind_of(m)} | {first + i} | {cell(m.attrs.get("helpstring", ""))} |')
    L.append('')
    for i, m in enumerate(t.members):
        cpp = gen_typelib.method_name(m)
        params = ', '.join(f'{gen_typelib.param_decl(model, p, j)}' for j, p in enumerate(m.params))
        L.append(f'<a id="{anchor(t.name + "-" + cpp)}"></a>')
        L.append(f'### {t.name}.{m.name} ({kind_of(m)})')
        L.append('')
        dispid = int(m.attrs['id'], 0)
        L.append(f'DISPID {dispid_text(dispid)}'
                 + f', slot {first + i}. Result: {returns_text(m)}.')
        if 'helpstring' in m.attrs:
            L += ['', f'Help string: "{m.attrs["helpstring"]}"']
        L += ['', '```cpp', f'{gen_typelib.SCALARS[m.returns][1]} {cpp}({params});', '```', '']
        if m.params:
            L += ['| Parameter | Type | Direction | Optional / default |', '|---|---|---|---|']
            for p in m.params:
                shown = p.type if p.type not in on_page else f'[{p.type}](#{anchor(p.type)})'
                ptype = f'`{idl_type(p)}`' if shown == p.type else f'{shown}`{"*" * p.stars}`'
                if 'hostptr' in p.attrs:
                    ptype += ' (an address: pointer-sized in the host header)'
                L.append(f'| {p.name or "(value)"} | {ptype} | {direction(p)} | {optional_text(p) or "-"} |')
            L.append('')
    return L


def render_enum(t):
    L = [f'## {t.name}', '']
    if 'helpstring' in t.attrs:
        L += [f'Help string: "{t.attrs["helpstring"]}"', '']
    L += ['| Constant | Value |', '|---|---:|']
    L += [f'| `{n}` | {v} |' for n, v in t.consts]
    return L + ['']


def referenced_types(model, names):
    """Interfaces and enumerations of the library that the given interfaces' members use, in
    order of first use, followed transitively."""
    seen, order = set(names), []
    queue = list(names)
    while queue:
        t = model.types[model.index[queue.pop(0)]]
        for m in t.members:
            for p in m.params:
                if p.type in model.index and p.type not in seen:
                    seen.add(p.type)
                    order.append(p.type)
                    if model.types[model.index[p.type]].kind == 'interface':
                        queue.append(p.type)
    return order


def render_page(model, coclass, settings, body, root):
    progid = f'{model.lib_name}.{coclass.name}'
    impls = [name for name, _ in coclass.impls]
    related = referenced_types(model, impls)
    for extra in settings['related']:
        for name in extra.split():
            if name not in model.index:
                fail(f'{coclass.name}: related type {name} is not in the type library')
            if name not in related and name not in impls:
                related.append(name)
    on_page = set(impls) | set(related)
    L = ['<!-- Generated from frame/typelib/OruPendrel.idl and docs/refgen/'
         f'{coclass.name}.md by docs/refgen/gen_reference.py. Do not edit. -->', '',
         f'# {progid}', '']
    if settings['summary']:
        L += [' '.join(settings['summary']), '']
    L += ['| | |', '|---|---|', f'| ProgID | `{progid}` |', f'| CLSID | `{guid(coclass.attrs["uuid"])}` |']
    L.append('| Interfaces | ' + ', '.join(
        f'[`{name}`](#{anchor(name)})' + (' (default)' if 'default' in attrs else '') for name, attrs in coclass.impls)
        + ' |')
    if 'helpstring' in coclass.attrs:
        L.append(f'| Help string | "{coclass.attrs["helpstring"]}" |')
    L.append(f'| Type library | `{model.lib_name}` `{guid(model.lib_attrs["uuid"])}`, version {model.lib_attrs["version"]} |')
    L += ['', 'Slots count from 0 in the vtable (`QueryInterface` is 0); late-bound callers use the '
          'DISPIDs or the names, in any letter case.', '']
    for name in impls:
        L += render_interface(model, model.types[model.index[name]], on_page)
    L += ['## Examples', '', body, '']
    L += ['## Messages', '']
    messages = [m for source in settings['messages'] for m in read_messages(root, source)]
    if messages:
        L += ['The texts of this object\'s errors (the description in the error record) and of the error '
              'boxes it shows, as the code holds them; `%s` and `%d` stand for the values filled in. '
              'Failures of objects and services it calls come back with their own texts.', '',
              '| Message | When |', '|---|---|']
        for _, text, note in messages:
            L.append(f'| {cell(text)} | {cell(note)} |')
    else:
        L.append('This object raises no messages of its own; a failing call leaves only the dispatch '
                 'layer\'s errors (an unknown member, an argument of the wrong type).')
    L.append('')
    if related:
        L += ['## Related types', '']
        for name in related:
            t = model.types[model.index[name]]
            L += render_enum(t) if t.kind == 'enum' else render_interface(model, t, on_page)
    return '\n'.join(L).rstrip('\n') + '\n'


def render_index(model, coclasses, summaries):
    L = ['<!-- Generated from frame/typelib/OruPendrel.idl by docs/refgen/gen_reference.py. Do not edit. -->', '',
         f'# {model.lib_name} reference for hosts', '',
         f'The type library `{model.lib_name}` `{guid(model.lib_attrs["uuid"])}` version '
         f'{model.lib_attrs["version"]} ("{model.lib_attrs.get("helpstring", "")}") publishes these classes. '
         'Each page lists the members of the class\'s interfaces with their DISPIDs and vtable slots, '
         'the parameters and help strings, examples of late-bound and slot-bound calls, and the messages '
         'of its errors. The pages are generated from the IDL; `cmake --build BUILD --target reference_pages` '
         'refreshes them.', '',
         '| ProgID | CLSID | Default interface | What it does |', '|---|---|---|---|']
    for c in sorted(coclasses, key=lambda c: c.name):
        default = next(name for name, attrs in c.impls if 'default' in attrs)
        L.append(f'| [`{model.lib_name}.{c.name}`]({c.name}.md) | `{guid(c.attrs["uuid"])}` | `{default}` '
                 f'| {cell(summaries[c.name])} |')
    return '\n'.join(L) + '\n'


def compare(out_dir, committed_dir, refresh):
    def pages(folder):
        return {n for n in os.listdir(folder) if n.endswith('.md')} if os.path.isdir(folder) else set()
    written, committed = pages(out_dir), pages(committed_dir)
    problems = [f'{n}: not committed' for n in sorted(written - committed)]
    problems += [f'{n}: committed, but no longer generated' for n in sorted(committed - written)]
    for n in sorted(written & committed):
        with open(os.path.join(out_dir, n), encoding='utf-8') as a, \
                open(os.path.join(committed_dir, n), encoding='utf-8') as b:
            if a.read() != b.read():
                problems.append(f'{n}: differs from the generated page')
    if problems:
        print(f'The reference pages in {committed_dir} are out of date:')
        print('\n'.join('  ' + p for p in problems))
        print(f'Refresh them with: {refresh}')
        sys.exit(1)
    print(f'{len(written)} reference pages are up to date')


def main():
    args = sys.argv[1:]
    committed = None
    if len(args) == 6 and args[3] == '--compare':
        committed, refresh = args[4], args[5]
        args = args[:3]
    if len(args) != 3:
        raise SystemExit(__doc__)
    idl, root, out_dir = args
    with open(idl, encoding='utf-8') as f:
        model = gen_typelib.Model(*gen_typelib.parse(f.read()))
    coclasses = [t for t in model.types if t.kind == 'coclass']
    sources = {n[:-3] for n in os.listdir(HERE) if n.endswith('.md')}
    names = {c.name for c in coclasses}
    if sources != names:
        fail('page sources and classes differ: ' + ', '.join(sorted(sources ^ names)))
    os.makedirs(out_dir, exist_ok=True)
    summaries = {}
    for c in coclasses:
        settings, body = read_source(os.path.join(HERE, c.name + '.md'))
        summaries[c.name] = ' '.join(settings['summary'])
        with open(os.path.join(out_dir, c.name + '.md'), 'w', encoding='utf-8') as f:
            f.write(render_page(model, c, settings, body, root))
    with open(os.path.join(out_dir, INDEX), 'w', encoding='utf-8') as f:
        f.write(render_index(model, coclasses, summaries))
    if committed:
        compare(out_dir, committed, refresh)


if __name__ == '__main__':
    main()
