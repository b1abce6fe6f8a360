#!/usr/bin/env python3
"""The manual page beside the --help text: EXAMPLES, FILES and ENVIRONMENT sections, every
environment variable the README documents named in ENVIRONMENT, and each command of the
synopsis present.

usage: man_page_test.py PENDREL.1.gz README.md
"""
import gzip
import re
import sys


def sections(page):
    """Section title -> its roff text."""
    out, title = {}, None
    for line in page.splitlines():
        if line.startswith(".SH "):
            title = line[4:].strip('"')
            out[title] = []
        elif title:
            out[title].append(line)
    plain = lambda text: re.sub(r"\\f[BIRP]|\\&", "", text).replace("\\-", "-").replace("\\e", "\\")
    return {t: plain("\n".join(body)) for t, body in out.items()}


def documented_variables(readme):
    """The environment variables the README names (CMake's -D variables are not)."""
    names = set(re.findall(r"(?<![-\w])((?:PENDREL|XDG|QT)_[A-Z_]*[A-Z]|TMPDIR|DISPLAY|WAYLAND_DISPLAY)\b", readme))
    cmake = set(re.findall(r"-D(PENDREL_[A-Z_]+)", readme))
    return sorted(names - cmake - {"PENDREL_FOLDER"})


def main():
    man, readme = sys.argv[1:]
    with gzip.open(man, "rt", encoding="utf-8") as f:
        found = sections(f.read())
    with open(readme, encoding="utf-8") as f:
        variables = documented_variables(f.read())
    problems = [f"no {title} section" for title in ("EXAMPLES", "FILES", "ENVIRONMENT") if title not in found]
    environment = found.get("ENVIRONMENT", "")
    problems += [f"ENVIRONMENT does not name {v}" for v in variables if not re.search(rf"\b{v}\b", environment)]
    if len(variables) < 10:
        problems.append(f"the README's variables were not found: {variables}")
    files = found.get("FILES", "")
    problems += [f"FILES does not name {f}" for f in ("/var/lib/pendrel/machine.db", "pendrel/user.db") if f not in files]
    examples = found.get("EXAMPLES", "")
    problems += [f"EXAMPLES has no 'pendrel {c}'" for c in ("regsvr", "call", "reg add", "reg query", "settings", "show")
                 if f"pendrel {c}" not in examples]
    for p in problems:
        print("FAILED:", p)
    if problems:
        sys.exit(1)
    print(f"man page: EXAMPLES, FILES, ENVIRONMENT with {len(variables)} variables")


if __name__ == "__main__":
    main()
