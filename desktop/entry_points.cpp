// The companion module's entry points: its one class factory, registration under the
// companion's class id with the ProgID "PendrelDesktop.Companion", and a picture of the splash
// for `pendrel show splash`.
#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <string>

#include "desktop/companion_object.h"
#include "pendrel/registry.h"

namespace pendrel::desktop {
namespace {

constexpr const char* kProgId = "PendrelDesktop.Companion";

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++liveCount()); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--liveCount()); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      auto* companion = new TDesktopCompanion;
      companion->AddRef();
      const HRESULT hr = companion->QueryInterface(riid, ppv);
      companion->Release();
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    liveCount() += lock ? 1 : -1;
    return S_OK;
  }
};

Factory gFactory;

std::string ownPath() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&ownPath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

std::string classKey() { return "CLSID\\" + guidToString(dialogs::CLSID_DesktopCompanion); }

}  // namespace
}  // namespace pendrel::desktop

using namespace pendrel;
using namespace pendrel::desktop;

#define PENDREL_DESKTOP_EXPORT extern "C" __attribute__((visibility("default")))

PENDREL_DESKTOP_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != dialogs::CLSID_DesktopCompanion) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

PENDREL_DESKTOP_EXPORT HRESULT DllCanUnloadNow() { return liveCount() == 0 ? S_OK : S_FALSE; }

PENDREL_DESKTOP_EXPORT HRESULT DllRegisterServer() {
  try {
    using registry::Key;
    using registry::Root;
    using registry::Value;
    const std::string path = ownPath();
    Key::create(Root::ClassesRoot, classKey()).setValue("", Value::string("Pendrel desktop companion"));
    Key server = Key::create(Root::ClassesRoot, classKey() + "\\InprocServer32");
    server.setValue("", Value::string(path));
    server.setValue("ThreadingModel", Value::string("Apartment"));
    Key::create(Root::ClassesRoot, classKey() + "\\ProgID").setValue("", Value::string(kProgId));
    Key::create(Root::ClassesRoot, std::string(kProgId) + "\\CLSID")
        .setValue("", Value::string(guidToString(dialogs::CLSID_DesktopCompanion)));
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

PENDREL_DESKTOP_EXPORT HRESULT DllUnregisterServer() {
  try {
    registry::deleteTree(registry::Root::ClassesRoot, classKey());
    registry::deleteTree(registry::Root::ClassesRoot, kProgId);
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

// Draws the splash, not shown, into a PNG file. Texts UTF-8; 0 when done, else 1 with a message.
PENDREL_DESKTOP_EXPORT int PendrelDesktopRenderSplash(const char* title, const char* version, int firstYear,
                                                      int lastYear, const char* status, const char* pngPath,
                                                      char* error, size_t errorSize) {
  try {
    renderSplash({title, version, yearsText(firstYear, lastYear)}, status, pngPath);
    return 0;
  } catch (const std::exception& e) {
    if (error && errorSize) {
      std::strncpy(error, e.what(), errorSize - 1);
      error[errorSize - 1] = '\0';
    }
    return 1;
  }
}
