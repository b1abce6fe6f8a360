// Object creation through the registry, and the modules loaded for it: each module is loaded
// once per process and stays until CoFreeUnusedLibraries finds it idle, and never goes while a
// call into it is under way.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

#include "pendrel/com_util.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace {

using pendrel::registry::Key;
using pendrel::registry::Root;

// A loaded module. `calls` counts the calls into the module that are under way through this
// runtime (entry points and type-library requests); while it is above zero the module stays
// mapped, whatever DllCanUnloadNow says. `calls` rises only under gModulesMutex, so the
// unloader, which holds that mutex, sees every call that has started.
struct LoadedModule {
  void* handle = nullptr;
  PFN_DllGetClassObject getClassObject = nullptr;
  PFN_DllCanUnloadNow canUnloadNow = nullptr;
  std::atomic<int> calls{0};
  uint64_t callsStarted = 0;  // changes with every call, so an idle spell can be told apart
  std::optional<std::chrono::steady_clock::time_point> idleSince;
  uint64_t idleAtCall = 0;
};

std::mutex gModulesMutex;
std::map<std::string, std::unique_ptr<LoadedModule>>& modules() {
  static std::map<std::string, std::unique_ptr<LoadedModule>> m;
  return m;
}

// Holds a module in place for the length of one call into it.
class ModuleCall {
 public:
  ModuleCall() = default;
  explicit ModuleCall(LoadedModule* m) : module_(m) {}
  ~ModuleCall() {
    if (module_) module_->calls.fetch_sub(1, std::memory_order_acq_rel);
  }
  ModuleCall(ModuleCall&& o) noexcept : module_(std::exchange(o.module_, nullptr)) {}
  ModuleCall& operator=(ModuleCall&& o) noexcept {
    std::swap(module_, o.module_);
    return *this;
  }
  LoadedModule* operator->() const { return module_; }

 private:
  LoadedModule* module_ = nullptr;
};

// Loads the module once per process and registers a call into it.
HRESULT enterModule(const std::string& path, ModuleCall& out) {
  std::lock_guard lock(gModulesMutex);
  auto it = modules().find(path);
  if (it == modules().end()) {
    if (::access(path.c_str(), R_OK) != 0) return CO_E_DLLNOTFOUND;
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return CO_E_ERRORINDLL;
    auto m = std::make_unique<LoadedModule>();
    m->handle = h;
    m->getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(h, "DllGetClassObject"));
    m->canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(h, "DllCanUnloadNow"));
    if (!m->getClassObject) {
      ::dlclose(h);
      return CO_E_ERRORINDLL;
    }
    it = modules().emplace(path, std::move(m)).first;
  }
  LoadedModule* m = it->second.get();
  m->calls.fetch_add(1, std::memory_order_acq_rel);
  ++m->callsStarted;
  out = ModuleCall(m);
  return S_OK;
}

// Leaves the registry's own message (busy, damaged, denied) as the thread's error record, so
// that a caller can say why instead of naming the status alone.
void publishRegistryFailure(const pendrel::registry::RegistryError& e) {
  pendrel::ComPtr<ICreateErrorInfo> record;
  if (FAILED(CreateErrorInfo(record.put()))) return;
  const std::u16string description = pendrel::text::fromUtf8(e.what());
  record->SetGUID(GUID_NULL);
  record->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  pendrel::ComPtr<IErrorInfo> info;
  if (SUCCEEDED(record->QueryInterface(IID_IErrorInfo, info.putVoid()))) SetErrorInfo(0, info.get());
}

template <class F>
HRESULT guardRegistry(F&& f) {
  try {
    return f();
  } catch (const pendrel::registry::RegistryError& e) {
    publishRegistryFailure(e);
    return e.hresult();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

constexpr DWORD kDefaultUnloadDelayMs = 1000;

std::optional<std::string> defaultText(Root root, const std::string& path) {
  auto key = Key::open(root, path);
  if (!key) return std::nullopt;
  auto v = key->value("");
  if (!v || !v->isText()) return std::nullopt;
  return v->text();
}

}  // namespace

extern "C" {

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  std::string name = pendrel::text::toUtf8(progId);
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  return guardRegistry([&] {
    auto text = defaultText(Root::ClassesRoot, name + "\\Clsid");
    if (!text || !pendrel::guidFromString(*text, *clsid)) return CO_E_CLASSSTRING;
    return S_OK;
  });
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  return guardRegistry([&] {
    auto text = defaultText(Root::ClassesRoot, "CLSID\\" + pendrel::guidToString(clsid) + "\\ProgID");
    if (!text) return REGDB_E_CLASSNOTREG;
    std::u16string w = pendrel::text::fromUtf8(*text);
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::copy(w.begin(), w.end(), out);
    out[w.size()] = 0;
    *progId = out;
    return S_OK;
  });
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  std::string path;
  HRESULT hr = guardRegistry([&] {
    auto text = defaultText(Root::ClassesRoot, "CLSID\\" + pendrel::guidToString(rclsid) + "\\InprocServer32");
    if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
    path = *text;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  ModuleCall m;
  hr = enterModule(path, m);
  if (FAILED(hr)) return hr;
  return m->getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  pendrel::ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(rclsid, ctx, nullptr, IID_IClassFactory, factory.putVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}

// A module goes when no call through the runtime is under way, it says it can go, and it said
// so already at an earlier look at least `unloadDelay` ago with no call started since: a
// thread that has just released the module's last object may still be returning through the
// module's code, and the delay lets it leave.
void CoFreeUnusedLibrariesEx(DWORD unloadDelayMs, DWORD) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(gModulesMutex);
  for (auto it = modules().begin(); it != modules().end();) {
    LoadedModule& m = *it->second;
    const bool idle = m.calls.load(std::memory_order_acquire) == 0 && m.canUnloadNow && m.canUnloadNow() == S_OK;
    if (!idle || !m.idleSince || m.idleAtCall != m.callsStarted) {
      m.idleSince = idle ? std::optional(now) : std::nullopt;
      m.idleAtCall = m.callsStarted;
      ++it;
    } else if (now - *m.idleSince >= std::chrono::milliseconds(unloadDelayMs)) {
      ::dlclose(m.handle);
      it = modules().erase(it);
    } else {
      ++it;
    }
  }
}

void CoFreeUnusedLibraries() { CoFreeUnusedLibrariesEx(kDefaultUnloadDelayMs, 0); }

HRESULT LoadTypeLibFromModule(const char* modulePath, REFGUID libid, ITypeLib** pptlib) {
  if (!modulePath || !pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  ModuleCall m;
  HRESULT hr = enterModule(modulePath, m);
  if (FAILED(hr)) return TYPE_E_CANTLOADLIBRARY;
  hr = m->getClassObject(libid, IID_ITypeLib, reinterpret_cast<void**>(pptlib));
  return FAILED(hr) ? TYPE_E_CANTLOADLIBRARY : S_OK;
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  std::string path;
  HRESULT hr = guardRegistry([&] {
    std::string base = "TypeLib\\" + pendrel::guidToString(libid) + "\\" + std::to_string(major) + "." + std::to_string(minor);
    char lc[16];
    std::snprintf(lc, sizeof lc, "%x", lcid);
    auto text = defaultText(Root::ClassesRoot, base + "\\" + lc + "\\win32");
    if (!text) text = defaultText(Root::ClassesRoot, base + "\\0\\win32");
    if (!text) return TYPE_E_LIBNOTREGISTERED;
    path = *text;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  return LoadTypeLibFromModule(path.c_str(), libid, pptlib);
}

HRESULT RegisterTypeLib(ITypeLib* lib, const char* fullPath, const char* helpDir) {
  if (!lib || !fullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);
  pendrel::Bstr doc;
  lib->GetDocumentation(-1, nullptr, doc.put(), nullptr, nullptr);
  return guardRegistry([&] {
    std::string libid = pendrel::guidToString(a.guid);
    std::string version = std::to_string(a.wMajorVerNum) + "." + std::to_string(a.wMinorVerNum);
    Key ver = Key::create(Root::ClassesRoot, "TypeLib\\" + libid + "\\" + version);
    ver.setValue("", pendrel::registry::Value::string(pendrel::text::toUtf8(doc.view())));
    char lc[16];
    std::snprintf(lc, sizeof lc, "%x", a.lcid == 0x409 ? 0 : a.lcid);
    ver.createSubKey(std::string(lc) + "\\win32").setValue("", pendrel::registry::Value::string(fullPath));
    ver.createSubKey("FLAGS").setValue("", pendrel::registry::Value::string(std::to_string(a.wLibFlags)));
    ver.createSubKey("HELPDIR").setValue("", pendrel::registry::Value::string(helpDir ? helpDir : ""));
    // Interfaces a client may marshal or look up by identifier.
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
      pendrel::ComPtr<ITypeInfo> info;
      if (FAILED(lib->GetTypeInfo(i, info.put()))) continue;
      TYPEATTR* ta = nullptr;
      if (FAILED(info->GetTypeAttr(&ta))) continue;
      bool publish = ta->typekind == TKIND_DISPATCH ||
                     (ta->typekind == TKIND_INTERFACE && (ta->wTypeFlags & TYPEFLAG_FOLEAUTOMATION));
      GUID iid = ta->guid;
      info->ReleaseTypeAttr(ta);
      if (!publish) continue;
      pendrel::Bstr name;
      info->GetDocumentation(-1, name.put(), nullptr, nullptr, nullptr);
      Key k = Key::create(Root::ClassesRoot, "Interface\\" + pendrel::guidToString(iid));
      k.setValue("", pendrel::registry::Value::string(pendrel::text::toUtf8(name.view())));
      k.createSubKey("ProxyStubClsid32").setValue("", pendrel::registry::Value::string("{00020424-0000-0000-C000-000000000046}"));
      Key tl = k.createSubKey("TypeLib");
      tl.setValue("", pendrel::registry::Value::string(libid));
      tl.setValue("Version", pendrel::registry::Value::string(version));
    }
    return S_OK;
  });
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD major, WORD minor, LCID, SYSKIND) {
  return guardRegistry([&] {
    // Everything is looked up and deleted in the hive being unregistered: through the merged
    // classes view, the other hive's registration of the same library would keep an emptied
    // key of this one alive and could have its interfaces taken for this one's.
    const Root side = pendrel::registry::classesRootWriteSide();
    const std::string classes = "Software\\Classes\\";
    const std::string base = classes + "TypeLib\\" + pendrel::guidToString(libID);
    const std::string version = base + "\\" + std::to_string(major) + "." + std::to_string(minor);
    if (!pendrel::registry::keyExists(side, version)) return TYPE_E_LIBNOTREGISTERED;
    if (auto ifaces = Key::open(side, classes + "Interface")) {
      for (const std::string& iid : ifaces->subKeyNames()) {
        const std::string key = classes + "Interface\\" + iid;
        auto owner = defaultText(side, key + "\\TypeLib");
        GUID ownerId;
        if (owner && pendrel::guidFromString(*owner, ownerId) && ownerId == libID)
          pendrel::registry::deleteTree(side, key);
      }
    }
    pendrel::registry::deleteTree(side, version);
    if (auto rest = Key::open(side, base); rest && rest->subKeyNames().empty()) pendrel::registry::deleteKey(side, base);
    return S_OK;
  });
}

}  // extern "C"
