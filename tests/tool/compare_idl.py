#!/usr/bin/env python3
"""Compares the IDL that `pendrel typelib` prints with the type library's IDL source: every
type, member and parameter (name, type with its pointer levels, direction, dispatch identifier,
property kind, help string) must agree, so a host author can copy a printed signature.

    compare_idl.py PRINTED.idl SOURCE.idl GENERATOR_DIR
"""
import sys

sys.path.insert(0, sys.argv[3])
from gen_typelib import parse  # noqa: E402

# Marks of the source dialect that a type library does not store.
SOURCE_ONLY = {'hostptr'}


def summary(text):
    name, attrs, types = parse(text)
    out = [('library', name, attrs.get('uuid', '').upper(), attrs.get('helpstring'))]
    for t in types:
        a = t.attrs
        out.append((t.kind, t.name, a.get('uuid', '').upper(), a.get('helpstring'), t.base,
                    'dual' in a, 'oleautomation' in a))
        for m in t.members:
            kind = 'propget' if 'propget' in m.attrs else 'propput' if 'propput' in m.attrs else 'method'
            params = [(p.name, p.type, p.stars, tuple(sorted(k for k in p.attrs if k not in SOURCE_ONLY)))
                      for p in m.params]
            out.append(('  member', t.name, m.name, int(m.attrs['id'], 0), kind, m.attrs.get('helpstring'),
                        m.returns, params))
        for name, attrs in t.impls:
            out.append(('  implements', t.name, name, 'default' in attrs))
        for name, value in t.consts:
            out.append(('  constant', t.name, name, value))
    return out


def main():
    printed = summary(open(sys.argv[1], encoding='utf-8').read())
    source = summary(open(sys.argv[2], encoding='utf-8').read())
    if printed == source:
        print(f'printed IDL agrees with the source: {len(source)} entries')
        return 0
    for a, b in zip(printed, source):
        if a != b:
            print(f'printed: {a}\nsource:  {b}')
            break
    else:
        print(f'printed {len(printed)} entries, the source has {len(source)}')
    return 1


if __name__ == '__main__':
    sys.exit(main())
