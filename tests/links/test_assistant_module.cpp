// A stand-in for the separately installed assistant component: one class whose objects answer
// Load, SetInterfaceList, SetArgument and Show by name and write each call, in order, as a line
// to the file named by PENDREL_ASSISTANT_RECORD.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/test_class_module.h"
#include "pendrel/com.h"
#include "pendrel/text.h"

namespace {

// GetIDsOfNames maps names to ids through kMembers, and Invoke maps ids back to names for the
// recorded line.
struct Member {
  const char* name;
  DISPID id;
};
constexpr Member kMembers[] = {{"Load", 1}, {"SetInterfaceList", 2}, {"SetArgument", 3}, {"Show", 4}};

// The file is opened in append mode and closed for each line, so each call's line is kept in call
// order. Without the variable, nothing is written.
void record(const std::string& line) {
  const char* file = std::getenv("PENDREL_ASSISTANT_RECORD");
  if (!file) return;
  if (FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

// Strings come out as UTF-8, 4-byte integers in decimal and objects as "object" or "null". Any
// other type comes out as "vt" and its type number.
std::string textOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: return pendrel::text::toUtf8(pendrel::text::view(v.bstrVal));
    case VT_I4: return std::to_string(v.lVal);
    case VT_DISPATCH: return v.pdispVal ? "object" : "null";
    default: return "vt" + std::to_string(v.vt);
  }
}

class Assistant final : public CountedObject<Assistant, IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  // No type information is offered, so callers must bind by name through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // Only one-name lookups with an exact, case-sensitive match succeed.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    const std::string name = pendrel::text::toUtf8(names[0]);
    for (const Member& m : kMembers)
      if (name == m.name) {
        ids[0] = m.id;
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    std::string line;
    for (const Member& m : kMembers)
      if (m.id == id) line = m.name;
    if (line.empty()) return DISP_E_MEMBERNOTFOUND;
    // rgvarg holds the arguments last first, so counting down writes them in call order. For
    // example, Show(0, 1) arrives as [1, 0] and is recorded as "Show 0 1".
    for (UINT i = params->cArgs; i-- > 0;) line += " " + textOf(params->rgvarg[i]);
    record(line);
    // Only Load fills the result; the other members leave it untouched.
    if (id == 1 && result) {  // Load answers a text
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(u"loaded");
    }
    return S_OK;
  }
};


TestClassFactory<Assistant> gFactory;

}  // namespace

// Hands out the one class factory for whatever interface is asked for; the class id is not looked
// at.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  return gFactory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return testModuleCanUnloadNow(); }
