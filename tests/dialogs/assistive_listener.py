"""Stands in for assistive technology, such as a screen reader, in the exit tests: it listens on
the accessibility bus for the events such a program follows and reads the tree of accessible
objects under each event's source, as a screen reader reads a window that comes up. Prints
"listening" once it is registered, then one line for each event."""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def read_tree(accessible, depth=0):
    if accessible is None or depth > 40:
        return 0
    accessible.get_name()
    accessible.get_role_name()
    return 1 + sum(read_tree(accessible.get_child_at_index(i), depth + 1)
                   for i in range(accessible.get_child_count()))


def on_event(event):
    try:
        print("event", event.type, "objects read:", read_tree(event.source), flush=True)
    except GLib.Error as e:  # the window went while it was read
        print("event", event.type, "gone:", e.message, flush=True)


listener = Atspi.EventListener.new(on_event)
for kind in ("window:activate", "window:create", "focus:", "object:state-changed:focused",
             "object:children-changed"):
    listener.register(kind)
print("listening", flush=True)
Atspi.event_main()
