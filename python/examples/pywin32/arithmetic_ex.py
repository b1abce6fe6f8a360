"""Expressions over numbers and texts with a callback (OruPendrel.ArithmeticEx)."""
import pythoncom
import pywintypes
import win32com.client
import win32com.server.util


class Plant:
    _public_methods_ = ["Check", "Value"]
    _com_interfaces_ = ["IArithmeticExCallback"]

    def Check(self, data, name, param_count, check_data):
        # The check data travels back to Value, so the name itself serves.
        return name in ("flow", "largest", "unit"), name

    def Value(self, data, check_data, params, result):
        if check_data == "flow":
            return True, 12.5
        if check_data == "unit":
            return True, data
        return True, max(params)  # the arguments arrive as a tuple


pythoncom.CoInitializeEx(pythoncom.COINIT_APARTMENTTHREADED)
calc = win32com.client.Dispatch("OruPendrel.ArithmeticEx")
calc.CallBack = win32com.server.util.wrap(Plant())
calc.CallBackData = "m3/h"

for equation in ["flow * 2 + largest(1, 7, 3)",
                 "format(flow, '.1f')",
                 "trim('  pump 3  ')",
                 "flow > 10",
                 "unit"]:
    calc.Equation = equation
    print("%s -> %r" % (equation, calc.Value))

calc.Equation = "unknown + 1"
try:
    calc.Value
except pywintypes.com_error as e:
    print("error:", e.excepinfo[2].replace("\r", " / "))
