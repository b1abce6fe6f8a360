// Object creation through the registry, and the modules loaded for it: each module is loaded
// once per process and stays until CoFreeUnusedLibraries finds it idle.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <mutex>
#include <string>

#include "pendrel/com_util.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace {

using pendrel::registry::Key;
using pendrel::registry::Root;

struct LoadedModule {
  void* handle = nullptr;
  PFN_DllGetClassObject getClassObject = nullptr;
  PFN_DllCanUnloadNow canUnloadNow = nullptr;
};

std::mutex gModulesMutex;
std::map<std::string, LoadedModule>& modules() {
  static std::map<std::string, LoadedModule> m;
  return m;
}

HRESULT loadModule(const std::string& path, LoadedModule& out) {
  std::lock_guard lock(gModulesMutex);
  auto it = modules().find(path);
  if (it != modules().end()) {
    out = it->second;
    return S_OK;
  }
  if (::access(path.c_str(), R_OK) != 0) return CO_E_DLLNOTFOUND;
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return CO_E_ERRORINDLL;
  LoadedModule m;
  m.handle = h;
  m.getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(h, "DllGetClassObject"));
  m.canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(h, "DllCanUnloadNow"));
  if (!m.getClassObject) {
    ::dlclose(h);
    return CO_E_ERRORINDLL;
  }
  modules()[path] = m;
  out = m;
  return S_OK;
}

template <class F>
HRESULT guardRegistry(F&& f) {
  try {
    return f();
  } catch (const pendrel::registry::RegistryError& e) {
    return e.hresult();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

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
  LoadedModule m;
  hr = loadModule(path, m);
  if (FAILED(hr)) return hr;
  return m.getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  pendrel::ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(rclsid, ctx, nullptr, IID_IClassFactory, factory.putVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}

void CoFreeUnusedLibraries() {
  std::lock_guard lock(gModulesMutex);
  for (auto it = modules().begin(); it != modules().end();) {
    if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
      ::dlclose(it->second.handle);
      it = modules().erase(it);
    } else {
      ++it;
    }
  }
}

HRESULT LoadTypeLibFromModule(const char* modulePath, REFGUID libid, ITypeLib** pptlib) {
  if (!modulePath || !pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  LoadedModule m;
  HRESULT hr = loadModule(modulePath, m);
  if (FAILED(hr)) return TYPE_E_CANTLOADLIBRARY;
  hr = m.getClassObject(libid, IID_ITypeLib, reinterpret_cast<void**>(pptlib));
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
    std::string libid = pendrel::guidToString(libID);
    std::string base = "TypeLib\\" + libid;
    if (!pendrel::registry::keyExists(Root::ClassesRoot, base + "\\" + std::to_string(major) + "." + std::to_string(minor)))
      return TYPE_E_LIBNOTREGISTERED;
    if (auto ifaces = Key::open(Root::ClassesRoot, "Interface")) {
      for (const std::string& iid : ifaces->subKeyNames()) {
        auto owner = defaultText(Root::ClassesRoot, "Interface\\" + iid + "\\TypeLib");
        GUID ownerId;
        if (owner && pendrel::guidFromString(*owner, ownerId) && ownerId == libID)
          pendrel::registry::deleteTree(Root::ClassesRoot, "Interface\\" + iid);
      }
    }
    pendrel::registry::deleteTree(Root::ClassesRoot, base + "\\" + std::to_string(major) + "." + std::to_string(minor));
    if (auto rest = Key::open(Root::ClassesRoot, base); rest && rest->subKeyNames().empty())
      pendrel::registry::deleteKey(Root::ClassesRoot, base);
    return S_OK;
  });
}

}  // extern "C"
