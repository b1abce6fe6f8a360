#!/usr/bin/env python3
"""Runs every example of the reference pages' sources against the module just built, in a registry
and folders of their own, and fails on any example whose output differs from the page.

    check_examples.py --tool PENDREL --module MODULE [--python-dir DIR [--python-preload LIBS]]
                      [--cxx CXX FLAGS...] -- SOURCE.md...

Blocks and what is checked:
  ```console   lines "$ pendrel ..." run with the tool (a shell never sees them); the lines up to
               the next "$ " are the expected output, standard error included; a last line "..."
               accepts any further lines.
  ```pycon     a doctest session, run with the pendrel package in DIR (skipped without it).
  ```cpp       a whole program: compiled with CXX FLAGS, run, and its output compared with the
               ```text block right after it, if there is one (skipped without --cxx).
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

FENCE = re.compile(r'^```(\w*)\s*$')


def blocks(path):
    """(language, first line number, lines) of each fenced block."""
    out, lang, start, body = [], None, 0, []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f.read().splitlines(), 1):
            m = FENCE.match(line)
            if lang is None and m:
                lang, start, body = m.group(1), number, []
            elif lang is not None and line.strip() == '```':
                out.append((lang, start, body))
                lang = None
            elif lang is not None:
                body.append(line)
    return out


def same_output(expected, actual):
    actual_lines = [l.rstrip() for l in actual.rstrip('\n').split('\n')] if actual.strip() else []
    expected = [l.rstrip() for l in expected]
    if expected and expected[-1] == '...':
        return actual_lines[:len(expected) - 1] == expected[:-1]
    return actual_lines == expected


class Checker:
    def __init__(self, args, env, work):
        self.args, self.env, self.work = args, env, work
        self.failures, self.ran, self.skipped = [], 0, 0

    def fail(self, where, message):
        self.failures.append(f'{where}: {message}')

    def console(self, where, lines):
        commands = []
        for line in lines:
            if line.startswith('$ '):
                commands.append((line[2:], []))
            elif commands:
                commands[-1][1].append(line)
            elif line.strip():
                self.fail(where, f'output before any command: {line!r}')
        for command, expected in commands:
            argv = shlex.split(command)
            if argv[0] != 'pendrel':
                self.fail(where, f'only pendrel commands are checked: {command}')
                continue
            r = subprocess.run([self.args['tool']] + argv[1:], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors='replace', timeout=60)
            self.ran += 1
            if not same_output(expected, r.stdout):
                self.fail(where, f'$ {command}\n--- the page says:\n' + '\n'.join(expected)
                          + '\n--- the tool printed:\n' + r.stdout)

    def pycon(self, where, lines):
        if not self.args.get('python-dir'):
            self.skipped += 1
            return
        script = ('import doctest, sys\n'
                  'test = doctest.DocTestParser().get_doctest(sys.stdin.read(), {}, "example", None, 0)\n'
                  'runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)\n'
                  'runner.run(test)\n'
                  'sys.exit(1 if runner.failures or not runner.tries else 0)\n')
        env = dict(self.env, PYTHONPATH=self.args['python-dir'])
        if self.args.get('python-preload'):
            # An interpreter without the sanitizer runtime loads it first for an instrumented binding.
            env.update(LD_PRELOAD=self.args['python-preload'], ASAN_OPTIONS='detect_leaks=0:verify_asan_link_order=0')
        r = subprocess.run([sys.executable, '-c', script], input='\n'.join(lines) + '\n', env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        self.ran += 1
        if r.returncode != 0:
            self.fail(where, 'the Python session differs:\n' + r.stdout)

    def cpp(self, where, lines, expected):
        if not self.args.get('cxx'):
            self.skipped += 1
            return
        source = os.path.join(self.work, f'example{self.ran}.cpp')
        program = source[:-4]
        with open(source, 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines) + '\n')
        cxx = self.args['cxx']
        r = subprocess.run(cxx[:1] + [source, '-o', program] + cxx[1:], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=300)
        self.ran += 1
        if r.returncode != 0:
            self.fail(where, 'the program does not compile:\n' + r.stdout)
            return
        r = subprocess.run([program], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           errors='replace', timeout=60)
        if r.returncode != 0:
            self.fail(where, f'the program ended with status {r.returncode}:\n' + r.stdout)
        elif expected is not None and not same_output(expected, r.stdout):
            self.fail(where, '--- the page says:\n' + '\n'.join(expected) + '\n--- the program printed:\n' + r.stdout)

    def page(self, path):
        found = blocks(path)
        for i, (lang, line, body) in enumerate(found):
            where = f'{os.path.basename(path)}:{line}'
            if lang == 'console':
                self.console(where, body)
            elif lang == 'pycon':
                self.pycon(where, body)
            elif lang == 'cpp':
                after = found[i + 1] if i + 1 < len(found) and found[i + 1][0] == 'text' else None
                self.cpp(where, body, after[2] if after else None)


def parse_args(argv):
    args, key = {'sources': []}, None
    for a in argv:
        if key == 'sources':
            args['sources'].append(a)
        elif a == '--':
            key = 'sources'
        elif a.startswith('--'):
            key = a[2:]
            args[key] = [] if key == 'cxx' else None
        elif key == 'cxx':
            args['cxx'].append(a)
        elif key:
            args[key] = a
            key = None
    if not args.get('tool') or not args.get('module') or not args['sources']:
        raise SystemExit(__doc__)
    return args


def main():
    args = parse_args(sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix='pendrel-examples-') as work:
        env = {k: v for k, v in os.environ.items()
               if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
        env['PENDREL_REGISTRY_DIR'] = os.path.join(work, 'registry')
        env['PENDREL_FOLDER_ROOT'] = os.path.join(work, 'root')
        os.makedirs(env['PENDREL_REGISTRY_DIR'])
        os.makedirs(env['PENDREL_FOLDER_ROOT'])
        r = subprocess.run([args['tool'], 'regsvr', args['module']], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise SystemExit('cannot register the module:\n' + r.stdout)
        checker = Checker(args, env, work)
        for source in args['sources']:
            checker.page(source)
    print(f'{checker.ran} examples run, {checker.skipped} skipped, {len(checker.failures)} failed')
    for failure in checker.failures:
        print('FAILED ' + failure + '\n')
    sys.exit(1 if checker.failures or not checker.ran else 0)


if __name__ == '__main__':
    main()
