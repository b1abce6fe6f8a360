"""pendrel.evaluate beside numexpr over 1,000,000 rows, in one process: the per-row time of each
(the best and the median of interleaved runs, so both see the same machine), and their ratios,
on one thread and on two. The C++ benchmark bench_columns sets ours beside muparser's bulk mode.

usage: /usr/bin/python3 bench/columns_bench.py BUILD_FOLDER (a release build, build-release say):
its package (BUILD_FOLDER/python) is imported and its module registered in a registry of the
benchmark's own.
"""
import ctypes
import math
import os
import platform
import statistics
import sys
import tempfile
import time

import numexpr
import numpy

ROWS = 1_000_000
RUNS = 21

# The same equations in both languages; "e" is a constant of ours, numexpr gets it as a scalar.
CASES = [
    ("one_variable", "2*pi*r^2", "2*pi*r**2", ["r"]),
    ("ten_variables", "a+b*c-d/e+f*g-h+i*j", "a+b*c-d/e+f*g-h+i*j", list("abcdfghij")),
]


def register_module(build):
    """The build's package on the path, its module in a registry of the benchmark's own."""
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PENDREL_REGISTRY_DIR"] = tempfile.mkdtemp(prefix="pendrel-bench-")
    module = os.path.join(build, "module", "libPendrel02.so")
    assert ctypes.CDLL(module).DllRegisterServer() == 0, "the module did not register"


def processor():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def timed(calls, clock):
    """Each call's times over RUNS rounds, the calls taking turns in every round."""
    times = [[] for _ in calls]
    for _ in range(RUNS):
        for i, call in enumerate(calls):
            start = clock()
            call()
            times[i].append(clock() - start)
    return times


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    register_module(sys.argv[1])
    import pendrel

    generator = numpy.random.default_rng(42)
    columns = {name: generator.uniform(0.5, 10, ROWS) for name in "abcdfghijr"}
    print("processor: %s, %d cores; load average before: %s" % (processor(), os.cpu_count(),
                                                                  " ".join("%.2f" % x for x in os.getloadavg())))
    print("numexpr %s, numpy %s, Python %s" % (numexpr.__version__, numpy.__version__, platform.python_version()))
    print("ns per row, best of %d (median); a busy machine shows in the medians. One thread: the" % RUNS)
    print("calling thread's processor time (both run there), two threads: wall-clock time")
    print("%-14s %8s %18s %18s %14s" % ("equation", "threads", "ours", "numexpr", "ours/numexpr"))
    for name, ours, theirs, names in CASES:
        used = {n: columns[n] for n in names}
        local = dict(used, pi=math.pi, e=math.e)
        expected = numexpr.evaluate(theirs, local_dict=local)
        got = pendrel.evaluate(ours, **used)
        assert numpy.allclose(got, expected, rtol=1e-12), name  # the same values (up to double rounding)
        for threads in (1, 2):
            numexpr.set_num_threads(threads)
            ours_times, theirs_times = timed([
                lambda: pendrel.evaluate(ours, threads=threads, **used),
                lambda: numexpr.evaluate(theirs, local_dict=local),
            ], time.thread_time if threads == 1 else time.perf_counter)
            cells = []
            for t in (ours_times, theirs_times):
                cells.append("%7.2f (%7.2f)" % (min(t) / ROWS * 1e9, statistics.median(t) / ROWS * 1e9))
            ratio = "%5.2f (%5.2f)" % (min(ours_times) / min(theirs_times),
                                       statistics.median(ours_times) / statistics.median(theirs_times))
            print("%-14s %8d %18s %18s %14s" % (name, threads, cells[0], cells[1], ratio))
    print("load average after: %s" % " ".join("%.2f" % x for x in os.getloadavg()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
