"""python3 -m pendrel.compat [--force] script.py [args...]: runs a pywin32 script as python3
would run it, with the compatibility layer in place."""
import os
import runpy
import sys

from . import install

USAGE = "usage: python3 -m pendrel.compat [--force] script.py [args...]\n"


def main(argv):
    force = False
    while argv and argv[0].startswith("-"):
        option = argv.pop(0)
        if option == "--force":
            force = True
        elif option in ("-h", "--help"):
            sys.stdout.write(USAGE + "  --force  use this layer even when a real pywin32 is installed\n")
            return 0
        elif option == "--":
            break
        else:
            sys.stderr.write(USAGE + "pendrel.compat: unknown option %s\n" % option)
            return 2
    if not argv:
        sys.stderr.write(USAGE)
        return 2
    script = argv[0]
    if not os.path.isfile(script):
        sys.stderr.write("pendrel.compat: can't open file %r\n" % script)
        return 2
    install(force=force)
    sys.argv = list(argv)
    sys.path[0] = os.path.dirname(os.path.abspath(script))  # as when the script is started directly
    runpy.run_path(script, run_name="__main__")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
