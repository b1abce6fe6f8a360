// TMolecularWeight: the MolecularWeight object. It computes its formula's weight lazily, on the
// first read after the formula was set, and marks the work done before doing it.
#pragma once

#include <string>

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::chem {

class TMolecularWeight final : public frame::TAutoObject<TMolecularWeight, IMolecularWeight> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE get_Formula(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_Formula(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_MolecularWeight(double* Value) override;
  HRESULT STDMETHODCALLTYPE FormulaToMolecularWeight(BSTR Formula, BSTR* Unused, double* Value) override;
  HRESULT STDMETHODCALLTYPE get_Unused(BSTR* Value) override;

 private:
  void CalculateIfNeeded();

  std::string FFormula;
  std::string FUnused;
  double FMolecularWeight = 0;
  bool FCalculated = false;
};

void registerMolecularWeight(frame::TComServer& server);

}  // namespace pendrel::chem
