"""Addresses into the Tovrin Manual from the registered providers (OruPendrel.TovrinLink)."""
import win32com.client
from win32com.client import constants

link = win32com.client.Dispatch("OruPendrel.TovrinLink")
print("providers:", link.ProviderCount)
for index in range(link.ProviderCount):
    # A property with an argument is called like a method (or with makepy's Get spelling).
    print("  %s: %s" % (link.ProviderID(index), link.GetProviderTitle(index)))
print("active:", link.ProviderActive)

for action in [constants.tvaTopic, constants.tvaSearch, constants.tvaHome]:
    print("%-6s %s" % (link.ActionToString(action), link.GetUrl("Prod", "7.1", action, "X1", "pump curve")))
print("StringToAction('support') == tvaSupport:", link.StringToAction("support") == constants.tvaSupport)
