"""Molecular weights of chemical formulae (OruPendrel.MolecularWeight)."""
import win32com.client

weights = win32com.client.Dispatch("OruPendrel.MolecularWeight")
for formula in ["H2O", "C6H12O6", "CuSO4.5H2O"]:
    weights.Formula = formula
    print("%-12s %10.4f" % (formula, weights.MolecularWeight))

# The out parameter comes back after the result; pywin32 scripts may pass a placeholder for it.
weight, unused = weights.FormulaToMolecularWeight("NaCl in water", "")
print("NaCl in water: %.4f, not understood: %r" % (weight, unused))
print(weights.FormulaToMolecularWeight("Fe2O3"))
