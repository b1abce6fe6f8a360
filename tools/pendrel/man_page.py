#!/usr/bin/env python3
"""Writes the tool's manual page (roff, gzip-compressed) from its own `--help` text and a file
of further sections.

usage: man_page.py TOOL VERSION OUTPUT.1.gz [SECTIONS.txt]

The help text is the source of the synopsis and the commands: its "usage:" line becomes the
synopsis, each unindented "name:" line a section, two-space-indented lines the entries of a
section and deeper-indented lines their descriptions. The sections file is written the same way
(without a usage line); a section there replaces the help text's section of that name (the
help's short "environment:" gives way to the full one) and the others follow in its order.
"""
import gzip
import re
import subprocess
import sys


def roff(text):
    """Escapes a line of plain text for roff."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def entries(lines):
    """Groups a section's lines into (headings, description lines) entries."""
    groups, headings, body = [], [], []
    for line in lines:
        if not line.strip():
            if headings or body:
                groups.append((headings, body))
            headings, body = [], []
        elif line.startswith("    "):
            body.append(line.strip())
        else:
            if body:
                groups.append((headings, body))
                headings, body = [], []
            headings.append(line.strip())
    if headings or body:
        groups.append((headings, body))
    return groups


def split_sections(lines):
    """(title, lines) for each unindented "name:" line and the lines below it."""
    sections, current = [], None
    for line in lines:
        if re.fullmatch(r"[a-z][a-z ]*:", line):
            current = (line[:-1], [])
            sections.append(current)
        elif current is not None:
            current[1].append(line)
    return sections


def render(help_text, version, extra_text=""):
    lines = help_text.rstrip("\n").split("\n")
    if not lines or not lines[0].startswith("usage: "):
        raise SystemExit("man_page.py: the help text does not start with a usage line")
    synopsis = lines[0][len("usage: "):]
    sections = split_sections(lines[1:])
    extra = split_sections(extra_text.rstrip("\n").split("\n")) if extra_text else []
    replaced = {title: body for title, body in extra}
    sections = [(title, replaced.get(title, body)) for title, body in sections]
    present = {title for title, _ in sections}
    sections += [(title, body) for title, body in extra if title not in present]
    # No date in the title line: the page depends on the help text alone.
    out = [
        f'.TH PENDREL 1 "" "Pendrel02 {roff(version)}" "User Commands"',
        ".SH NAME",
        "pendrel \\- register, call and inspect Pendrel02 objects and their registry",
        ".SH SYNOPSIS",
        ".B pendrel",
        roff(synopsis.split(" ", 1)[1]) if " " in synopsis else "",
    ]
    for title, body in sections:
        out.append(".SH " + roff(title.upper()))
        for headings, description in entries(body):
            if not description and all("  " in h for h in headings):
                # "NAME   text" lines: a tagged paragraph each.
                for heading in headings:
                    name, text = re.split(r"\s{2,}", heading, maxsplit=1)
                    out += [".TP", ".B " + roff(name), roff(text)]
                continue
            out.append(".PP")
            for i, heading in enumerate(headings):
                if i:
                    out.append(".br")
                out.append("\\fB" + roff(heading) + "\\fR")
            if description:
                out += [".RS 4", *map(roff, description), ".RE"]
    return "\n".join(line for line in out if line) + "\n"


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    tool, version, output = sys.argv[1:4]
    extra = ""
    if len(sys.argv) == 5:
        with open(sys.argv[4], encoding="utf-8") as f:
            extra = f.read()
    # --help prints to stdout and exits 0; anything else means the tool is broken.
    result = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True)
    page = render(result.stdout, version, extra)
    with open(output, "wb") as f:
        f.write(gzip.compress(page.encode("utf-8"), compresslevel=9, mtime=0))


if __name__ == "__main__":
    main()
