/*
 * Exposes the formula calculator as an automation object. put_Formula stores the text and clears
 * the cached results, and each getter first calls CalculateIfNeeded, which parses once and caches
 * the weight and the uninterpreted tail. FormulaToMolecularWeight computes straight from its
 * argument and leaves the stored state alone. Formulae that begin with "=" go to a new Arithmetic
 * object.
 */
#include "chem/molecular_weight_object.h"

#include "chem/molecular_weight_calc.h"
#include "base/errors.h"
#include "frame/create_object.h"
#include "pendrel/text.h"

namespace pendrel::chem {

using frame::outRef;
using frame::setOut;

namespace {

// Formulae starting with "=" are arithmetic: an Arithmetic object of this library, with its
// default settings, evaluates them. A failure comes back as that object's error.
double evaluateExpression(const std::string& expression) {
  auto arithmetic = frame::createObject<IArithmetic>(CLSID_Arithmetic);
  Bstr equation(text::fromAnsi(expression));
  checkStatus(arithmetic->put_Equation(equation.get()));
  double value = 0;
  checkStatus(arithmetic->get_Value(&value));
  return value;
}

}  // namespace

void TMolecularWeight::CalculateIfNeeded() {
  if (FCalculated) return;
  FCalculated = true;  // before the work, so a failure is reported once
  // If Calculate throws, FCalculated stays true, so later reads return a weight of 0, an empty
  // Unused and the untrimmed formula without raising again.
  FMolecularWeight = TMolecularWeightCalc::Calculate(FFormula, FUnused, evaluateExpression);
  // Cuts the stored formula back to what was interpreted: for "H2O xyz", Unused is "xyz", and the
  // first four characters trim to "H2O".
  FFormula = text::trim(FFormula.substr(0, FFormula.size() - FUnused.size()));
}

HRESULT TMolecularWeight::get_Formula(BSTR* Value) {
  return guard([&] {
    CalculateIfNeeded();
    setOut(Value, FFormula);
  });
}

HRESULT TMolecularWeight::put_Formula(BSTR Value) {
  return guard([&] {
    // Only resets the state; nothing is parsed until a getter asks.
    FCalculated = false;
    FFormula = text::ansiOf(Value);
    FUnused.clear();
    FMolecularWeight = 0;
  });
}

HRESULT TMolecularWeight::get_MolecularWeight(double* Value) {
  return guard([&] {
    CalculateIfNeeded();
    outRef(Value) = FMolecularWeight;
  });
}

HRESULT TMolecularWeight::FormulaToMolecularWeight(BSTR Formula, BSTR* Unused, double* Value) {
  return guard([&] {
    std::string unused;
    const double weight = TMolecularWeightCalc::Calculate(text::ansiOf(Formula), unused, evaluateExpression);
    setOut(Unused, unused);
    outRef(Value) = weight;
  });
}

HRESULT TMolecularWeight::get_Unused(BSTR* Value) {
  return guard([&] {
    CalculateIfNeeded();
    setOut(Value, FUnused);
  });
}

void registerMolecularWeight(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server,
                                          TMolecularWeight::classInfo("TMolecularWeight", CLSID_MolecularWeight),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::chem
