"""Calls into objects run without the interpreter lock: other Python threads go on while one
waits in a call, a server in the same process can answer it, and callbacks from several
threads at once each reach their own Python object with the lock taken back."""
import json
import os
import subprocess
import sys
import textwrap
import threading

import pendrel

PROVIDER_KEY = "HKLM\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider"

# A process of its own (providers are read once per process): a loopback HTTP server in a
# thread of this process answers after 1.5 s, while a counting thread counts.
LOOPBACK = textwrap.dedent("""
    import http.server, json, subprocess, sys, threading, time, os
    import pendrel

    class Slow(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            time.sleep(1.5)
            body = b"answer for " + self.path.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Slow)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    template = 'Loopback,"http://127.0.0.1:%d/tovrin?CODE={1}&COMMAND={2}&DATA={5}"' % server.server_port
    subprocess.run([os.environ["PENDREL_TOOL"], "reg", "add", sys.argv[1], "/v", "Loopback", "/d", template, "/f"],
                   check=True, capture_output=True)

    count = 0
    stop = threading.Event()
    def counting():
        global count
        while not stop.is_set():
            count += 1
            time.sleep(0.005)
    counter = threading.Thread(target=counting)
    counter.start()

    link = pendrel.Dispatch("OruPendrel.TovrinLink")
    time.sleep(0.1)
    before, started = count, time.monotonic()
    body = link.Data("Loopback", "1", pendrel.constants.tvdTopic, "X1", "abc")
    elapsed, during = time.monotonic() - started, count - before
    stop.set()
    counter.join()
    server.shutdown()
    print(json.dumps({"body": body, "elapsed": elapsed, "counted": during}))
""")


def test_other_threads_run_while_a_call_waits(tmp_path):
    registry = tmp_path / "registry"
    registry.mkdir()
    env = dict(os.environ, PENDREL_REGISTRY_DIR=str(registry), PENDREL_FOLDER_ROOT=str(tmp_path / "root"),
               PENDREL_HTTP_TIMEOUT="20")
    subprocess.run([sys.executable, "-c", "import ctypes, os, sys; "
                    "sys.exit(ctypes.CDLL(os.environ['PENDREL_MODULE']).DllRegisterServer())"], env=env, check=True)
    out = subprocess.run([sys.executable, "-c", LOOPBACK, PROVIDER_KEY], env=env, capture_output=True, text=True,
                         timeout=90)
    assert out.returncode == 0, out.stderr
    got = json.loads(out.stdout)
    assert got["body"].startswith("answer for /tovrin?CODE=X1&COMMAND="), got
    # The server, a thread of the same process, answered: the call waited its 1.5 s, not the
    # client's time limit, and the counting thread went on meanwhile (a count every 5 ms).
    assert 1.4 < got["elapsed"] < 15, got
    assert got["counted"] > 50, got


class Variable:
    """A numeric callback answering one variable with a value of its own thread."""

    _com_interfaces_ = ["IArithmeticValueCallBack"]

    def __init__(self, value):
        self.value = value
        self.thread = None

    def Check(self, data, name, count):
        return name == "x"

    def Value(self, data, check):
        self.thread = threading.get_ident()
        return self.value


class ExVariable:
    """The extended evaluator's callback: a text of its own thread; "bad" raises."""

    _com_interfaces_ = ["IArithmeticExCallback"]

    def __init__(self, text):
        self.text = text

    def Check(self, data, name, count):
        return (name in ("t", "bad"), name)

    def Value(self, data, check, params):
        if check == "bad":
            raise ValueError("bad variable of " + self.text)
        return (True, self.text)


def run_threads(work, count=6):
    errors = []

    def guarded(i):
        try:
            work(i)
        except BaseException as e:  # reported below, with the thread's number
            errors.append((i, repr(e)))

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_callbacks_from_several_threads_at_once_stay_correct():
    def work(i):
        calc = pendrel.Dispatch("OruPendrel.Arithmetic")
        variable = Variable(float(i))
        calc.CallBack = variable
        ex = pendrel.Dispatch("OruPendrel.ArithmeticEx")
        ex.CallBack = ExVariable("thread%d" % i)
        for n in range(150):
            calc.Equation = "x * 1000 + %d" % n
            assert calc.Value == i * 1000 + n
            assert variable.thread == threading.get_ident()
            ex.Equation = "'-%d' + t" % n  # the evaluator puts the second text first
            assert ex.Value == "thread%d-%d" % (i, n)
        # A callback's exception fails its own thread's call, with its own text.
        ex.Equation = "bad"
        try:
            ex.Value
        except pendrel.ComError as e:
            assert "bad variable of thread%d" % i in e.description, e.description
        else:
            raise AssertionError("a raising callback did not fail the call")

    run_threads(work)


def test_threads_sharing_one_object_take_turns():
    # One object, several threads: calls into it are taken one at a time (it is not
    # synchronized inside), so every read sees the equation its own thread set just before
    # only when the thread holds the object across both: here each thread reads a value that
    # does not depend on the interleaving.
    calc = pendrel.Dispatch("OruPendrel.StringFunctions")

    def work(i):
        for _ in range(300):
            assert calc.Match("Pennsylvania", "Pencilvaneya") == (16, 8, 67)
            assert calc.CheckNumberDigit(str(236 + i * 10)) != ""

    run_threads(work)
