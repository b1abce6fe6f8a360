#!/usr/bin/python3
"""Measures what loading the module costs a host, with and without the dialog library (Qt).

Each load runs in a fresh process; prints the medians. Not a test: figures depend on the machine.
usage: measure_load_time.py BUILD_FOLDER [RUNS]   (a release build, e.g. build-release)
"""
import os
import statistics
import subprocess
import sys
import tempfile

CHILD = r'''
import ctypes, sys, time
t0 = time.perf_counter()
ctypes.CDLL(sys.argv[1])
t1 = time.perf_counter()
if len(sys.argv) > 2:
    ctypes.CDLL(sys.argv[2]).PendrelDialogTable()
t2 = time.perf_counter()
print((t1 - t0) * 1000, (t2 - t0) * 1000)
'''


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    module = os.path.join(build, "module/libPendrel02.so")
    dialogs = os.path.join(build, "module/libpendrel-dialogs.so")
    sandbox = tempfile.mkdtemp()
    env = dict(os.environ, PENDREL_REGISTRY_DIR=sandbox, PENDREL_FOLDER_ROOT=sandbox)
    alone, with_qt = [], []
    for _ in range(runs):
        for args, into, column in (([module], alone, 0), ([module, dialogs], with_qt, 1)):
            out = subprocess.run([sys.executable, "-c", CHILD, *args], env=env, capture_output=True, text=True,
                                 check=True).stdout.split()
            into.append(float(out[column]))
    a, q = statistics.median(alone), statistics.median(with_qt)
    print(f"module alone:                {a:.1f} ms (median of {runs})")
    print(f"module and dialog library:   {q:.1f} ms")
    print(f"ratio:                       {q / a:.2f}")


if __name__ == "__main__":
    main()
