"""A Python host for the exit tests on a real X server: it shows CDSupport's about box (whose
System Info button brings up a message box when no such program is on PATH) and the open dialog,
prints the answers and ends as any script does. The test presses the keys.
Usage: exit_host.py FILE (the open dialog's default file name)."""
import sys

import pendrel

support = pendrel.Dispatch("OruPendrel.CDSupport")
support.About(0, 0, "")
print("About done")
chosen = support.Open(0, "Open a data file", sys.argv[1], "Data files (*.dat)|*.dat")
print("chosen:", chosen, flush=True)
