"""Evaluate an equation whose variables come from a Python callback (OruPendrel.Arithmetic)."""
import pythoncom
import pywintypes
import win32com.client
import win32com.server.util


class Variables:
    """Answers the evaluator's questions about the names in an equation."""
    _public_methods_ = ["Check", "Value"]
    _com_interfaces_ = ["IArithmeticValueCallBack"]

    def __init__(self, values):
        self.values = values
        self.names = list(values)

    def Check(self, data, name, param_count, check_data):
        # Accept a known variable and hand back its handle for Value.
        if param_count == 0 and name in self.values:
            return True, self.names.index(name)
        return False, 0

    def Value(self, data, check_data, result):
        if self.names[check_data] == "t":
            raise ValueError("no temperature reading")
        return True, self.values[self.names[check_data]]


pythoncom.CoInitialize()
calc = win32com.client.Dispatch("OruPendrel.Arithmetic")
variables = Variables({"r": 1.5, "h": 2.0, "t": 0.0})
calc.CallBack = win32com.server.util.wrap(variables)

calc.Equation = "2*pi*r^2"
print("2*pi*r^2 = %.6f" % calc.Value)
calc.Equation = "pi * r^2 * h   litres"
print("volume = %.4f, unused: %r, ok: %s" % (calc.Value, calc.Unused, calc.IsOK))
variables.values["r"] = 3.0
print("after r = 3: %.4f" % calc.Value)

for equation in ["1/0", "2 * radius", "t + 1"]:
    calc.Equation = equation
    try:
        print(calc.Value)
    except pywintypes.com_error as e:
        code, source, description, helpfile, context, scode = e.excepinfo
        print("%s fails: %s" % (equation, description.replace("\r", " / ")))
        print("  source %s, status 0x%08X" % (source, scode & 0xFFFFFFFF))
pythoncom.CoUninitialize()
