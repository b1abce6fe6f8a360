"""Find a file from a path text with a folder token (OruPendrel.FindFile)."""
import os

import win32com.client
from win32com.client import constants

finder = win32com.client.Dispatch("OruPendrel.FindFile")
wanted = "{$WT}\\pendrel-example\\readings.csv"

print("before:", repr(finder.FindExisting(wanted)))
# ffForcePath makes the folders of the path; the script then writes the file itself.
path = finder.List(wanted, constants.ffForcePath)
with open(path, "w") as f:
    f.write("time,flow\n0,12.5\n")
open(os.path.join(os.path.dirname(path), "notes.txt"), "w").close()

found = finder.FindExisting(wanted)
print("found:", finder.MakeRelative(found))
print("same file:", os.path.samefile(found, path))
matches = finder.List("{$WT}\\pendrel-example\\*.*", 0).split("|")
print("listed:", sorted(finder.MakeRelative(m) for m in matches))
print("flags:", constants.ffExists, constants.ffFirst, constants.ffRecurse)
