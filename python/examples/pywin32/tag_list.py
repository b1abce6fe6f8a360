"""Objects kept in a list under text tags (OruPendrel.TagInterfaceList)."""
import win32com.client

tags = win32com.client.Dispatch("OruPendrel.TagInterfaceList")
solver = win32com.client.Dispatch("OruPendrel.Arithmetic")
hasher = win32com.client.Dispatch("OruPendrel.Hash")

first = tags.Add("Solver", solver)
second = tags.Add("Hasher", hasher)
print("references follow each other:", second == first + 1)
print("count:", tags.Count, "len:", len(tags))
print("'SOLVER' is the first:", tags.FindByTag("SOLVER") == first)
print("by object:", tags.FindByInterface(hasher) == second)

tag, item = tags.Item(first)
print("item:", tag, item)
item.Equation = "6*7"
print("the very object:", solver.Value)

tags.Remove(first)
print("after Remove:", tags.Count, tags.FindByTag("Solver"))
tags.Clear()
print("after Clear:", tags.Count, "still true:", bool(tags))
