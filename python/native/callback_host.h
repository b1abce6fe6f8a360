// A Python object as a host callback: it names the interfaces it implements in
// `_com_interfaces_` ("IArithmeticValueCallBack", ...), and the library calls it by slot.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <vector>

#include "pendrel/OruPendrel.h"

namespace pendrel::python {

class PythonHost final : public IArithmeticValueCallBack,
                         public IArithmeticArrayCallback,
                         public IArithmeticVariantCallBack,
                         public IArithmeticExCallback {
 public:
  // A new host for the Python object, holding one reference.
  static IUnknown* create(pybind11::handle object);
  // The Python object behind an interface of a host, or nothing for other objects.
  static pybind11::object pythonObjectOf(IUnknown* unknown);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IArithmeticCheckCallback and the three value interfaces
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t CallBackData, BSTR Name, SHORT NoParams, int32_t* CheckData) override;
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t CallBackData, int32_t CheckData, double* FunctionResult) override;
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t CallBackData, int32_t CheckData, int32_t NoParam, intptr_t Params,
                                       double* FunctionResult) override;
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t CallBackData, int32_t CheckData, int32_t NoParam, VARIANT Params,
                                       double* FunctionResult) override;

  // IArithmeticExCallback (called by slot; its dispatch half answers nothing)
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
  HRESULT STDMETHODCALLTYPE Value(VARIANT CallBackData, VARIANT CheckData, VARIANT Params, VARIANT* FunctionResult,
                                  VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE Check(VARIANT CallBackData, BSTR Name, SHORT NoParams, VARIANT* CheckData,
                                  VARIANT_BOOL* Value) override;

 private:
  explicit PythonHost(pybind11::handle object);
  ~PythonHost();
  bool offers(const GUID& iid) const;
  VARIANT_BOOL numericValue(pybind11::object answer, double* result);

  std::atomic<ULONG> refs_{1};
  pybind11::object object_;
  std::vector<GUID> interfaces_;
};

}  // namespace pendrel::python
