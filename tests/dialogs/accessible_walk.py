"""Walks one dialog the way a keyboard user with a screen reader does, reading it through the
accessibility bus (AT-SPI) from outside the process, and pressing keys with xdotool.

Usage: accessible_walk.py TITLE STEP... where TITLE is a regular expression for the window's
title and each STEP is one of
  named          every shown button, edit box, list, tree and drop-down, and anything else that
                 takes the focus, has a name and a description
  focus=NAME     the keyboard focus is on the control named NAME (waits up to 10 s)
  cycle=A|B|C    the focus is on A; Tab goes to B, C and back to A, then Shift+Tab back round
                 to A, one control a press
  key=KEYS       presses KEYS (xdotool's names: Tab, shift+Tab, alt+f, Escape)
  type=TEXT      types TEXT
Prints one line a step; exits 1 at the first step that fails."""
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The controls a user reaches and a screen reader must be able to name.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text", "entry",
                 "password text", "spin button", "list", "list box", "tree", "tree table", "table",
                 "combo box", "link"}
# Views whose children are their rows and cells: named as a whole, not read cell by cell.
VIEW_ROLES = {"list", "list box", "tree", "tree table", "table", "combo box"}
WINDOW_ROLES = {"application", "frame", "dialog", "window", "alert"}


def fail(message):
    print("FAIL:", message, flush=True)
    sys.exit(1)


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:  # an application that went away meanwhile
        return []


def find_window(title, timeout=20):
    pattern = re.compile(title)
    end = time.time() + timeout
    while time.time() < end:
        try:
            for app in children(Atspi.get_desktop(0)):
                for window in children(app):
                    if window is not None and pattern.search(window.get_name() or ""):
                        return window
        except GLib.Error:  # the registry is still starting, or an application went away
            pass
        time.sleep(0.2)
    fail(f"no window titled like {title!r} on the accessibility bus")


def has(node, state):
    return node.get_state_set().contains(state)


def walk(node, depth=0):
    """The objects below `node` in tree order, without the rows and cells of views."""
    if node is None or depth > 40:
        return
    yield node
    if node.get_role_name() in VIEW_ROLES:
        return
    for child in children(node):
        yield from walk(child, depth + 1)


def focused(window):
    for node in walk(window):
        if node.get_role_name() not in WINDOW_ROLES and has(node, Atspi.StateType.FOCUSED):
            return node
    return None


def describe(node):
    return f"{node.get_role_name()} {node.get_name()!r}" if node is not None else "nothing"


def check_named(window):
    seen = 0
    for node in walk(window):
        role = node.get_role_name()
        control = role in CONTROL_ROLES or (role not in WINDOW_ROLES and has(node, Atspi.StateType.FOCUSABLE))
        if not control or not has(node, Atspi.StateType.SHOWING):
            continue
        seen += 1
        if not (node.get_name() or "").strip():
            fail(f"a {role} has no name")
        if not (node.get_description() or "").strip():
            fail(f"{describe(node)} has no description")
    if seen == 0:
        fail("no control found")
    print(f"named: {seen} controls, each with a name and a description", flush=True)


def expect_focus(window, name, after):
    end = time.time() + 10
    node = None
    while time.time() < end:
        node = focused(window)
        if node is not None and node.get_name() == name:
            print(f"{after}: focus on {describe(node)}", flush=True)
            return
        time.sleep(0.1)
    fail(f"{after}: the focus should be on {name!r}, it is on {describe(node)}")


def press(keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)


def main():
    title, steps = sys.argv[1], sys.argv[2:]
    window = find_window(title)
    print(f"window {window.get_name()!r}", flush=True)
    # The keyboard goes to the dialog's X window.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title,
                    "windowfocus", "--sync"], check=False, stdout=subprocess.DEVNULL)
    last = "opened"
    for step in steps:
        verb, _, arg = step.partition("=")
        if verb == "named":
            check_named(window)
        elif verb == "focus":
            expect_focus(window, arg, last)
        elif verb == "cycle":
            names = arg.split("|")
            expect_focus(window, names[0], last)
            for name in names[1:] + names[:1]:
                press("Tab")
                expect_focus(window, name, "Tab")
            for name in names[::-1]:
                press("shift+Tab")
                expect_focus(window, name, "Shift+Tab")
        elif verb == "key":
            press(arg)
        elif verb == "type":
            subprocess.run(["xdotool", "type", "--delay", "50", arg], check=True)
        else:
            fail(f"unknown step {step!r}")
        if verb in ("key", "type"):
            last = step


if __name__ == "__main__":
    main()
