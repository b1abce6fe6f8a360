"""Common-dialog support without showing a dialog (OruPendrel.CDSupport)."""
import pywintypes
import win32com.client

cd = win32com.client.Dispatch("OruPendrel.CDSupport")

# Without the desktop companion registered there is no splash screen: no handle comes back, and
# a status line for no handle is ignored.
splash = cd.Splash(0, 0)
print("splash handle:", splash)
cd.SplashStatus(splash, "Loading the flowsheet")

# The recent lists belong to the companion too; without it these do nothing.
cd.AddRecentApp()
cd.AddRecentDoc("/home/plant/pump station.dat")
print("recent lists: nothing added")

# Window 0 names no window, and a test action other than 1 shows nothing.
cd.Close(0)
cd.TestDlg1(0, 0)
print("Close(0) and TestDlg1(0, 0) done")

# A negative window or module handle is refused.
for name, call in [("Close(-1)", lambda: cd.Close(-1)), ("Splash(0, -5)", lambda: cd.Splash(0, -5))]:
    try:
        call()
    except pywintypes.com_error as e:
        code, source, description, help_file, help_context, scode = e.excepinfo
        print("%s failed: %s (from %s, status 0x%08X)" % (name, description, source, scode & 0xFFFFFFFF))
    else:
        print("%s succeeded" % name)
