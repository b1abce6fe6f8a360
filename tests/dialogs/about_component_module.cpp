// A stand-in for the maker's external about box, for the test that CDSupport hands it the
// essentials by slot: every call is appended to the file named by PENDREL_ABOUT_RECORD as
// "slot N: value", and slot 7 (show) fails with E_ACCESSDENIED when PENDREL_ABOUT_FAIL is set.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "harness/test_class_module.h"
#include "pendrel/com.h"
#include "pendrel/text.h"

namespace {

// Each call opens the file in append mode and writes one "slot N: value" line, so the file lists
// the calls in order. Without PENDREL_ABOUT_RECORD, nothing is written.
void record(int slot, BSTR value) {
  const char* file = std::getenv("PENDREL_ABOUT_RECORD");
  if (!file) return;
  std::ofstream(file, std::ios::app) << "slot " << slot << ": " << pendrel::text::utf8Of(value) << "\n";
}

// IUnknown's three methods and IDispatch's four fill vtable slots 0 to 6, so Show, the first
// virtual declared here, lands in slot 7 and Slot8 to Slot19 follow in order.
struct AboutBox final : CountedObject<AboutBox, IDispatch> {
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Slots 7 to 19.
  virtual HRESULT STDMETHODCALLTYPE Show() {
    // Show records slot 7 with no value.
    record(7, nullptr);
    // Any value of PENDREL_ABOUT_FAIL, even an empty one, makes Show fail.
    return std::getenv("PENDREL_ABOUT_FAIL") ? E_ACCESSDENIED : S_OK;
  }
  virtual HRESULT STDMETHODCALLTYPE Slot8(BSTR v) { return record(8, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot9(BSTR v) { return record(9, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot10(BSTR v) { return record(10, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot11(BSTR v) { return record(11, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot12(BSTR v) { return record(12, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot13(BSTR v) { return record(13, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot14(BSTR v) { return record(14, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot15(BSTR v) { return record(15, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot16(BSTR v) { return record(16, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot17(BSTR v) { return record(17, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot18(BSTR v) { return record(18, v), S_OK; }
  virtual HRESULT STDMETHODCALLTYPE Slot19(BSTR v) { return record(19, v), S_OK; }
};


// The module's one factory; every class request is answered from it.
TestClassFactory<AboutBox> gFactory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  // The class id is ignored, so any CLSID asked of this module gets this factory if it supports
  // riid.
  return gFactory.QueryInterface(riid, ppv);
}

// Unloading is decided by the harness's count of live objects.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return testModuleCanUnloadNow(); }
