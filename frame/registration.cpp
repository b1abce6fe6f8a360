/*
 * Writes or removes the registry entries under HKEY_CLASSES_ROOT for the type library and for each
 * class not marked Internal. Registration stops at the first entry that cannot be written, while
 * removal ignores keys that cannot be deleted. Any failure is published as the thread's error
 * record under the server's name and then passed on to the exported entry point.
 */
#include "frame/registration.h"

#include <cstdio>

#include "base/errors.h"
#include "frame/com_object_core.h"
#include "frame/factory.h"
#include "frame/module_info.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace pendrel::frame {
namespace {

using registry::Key;
using registry::Root;
using registry::Value;

// The registration failure, with its cause on a second line.
Error registryEntryError(const std::string& causeAnsi) {
  return Error("Error creating system registry entry\r" + causeAnsi);
}

void setDefault(const std::string& path, const std::string& valueUtf8, const char* valueName = "") {
  try {
    // An empty valueName sets the key's default value. A registry failure is rethrown with the
    // full key path, converted to ANSI.
    Key::create(Root::ClassesRoot, path).setValue(valueName, Value::string(valueUtf8));
  } catch (const registry::RegistryError& e) {
    throw registryEntryError(text::utf8ToAnsi("HKEY_CLASSES_ROOT\\" + path + ": " + e.what()));
  }
}

void deleteQuietly(const std::string& path) {
  try {
    registry::deleteKey(Root::ClassesRoot, path);
  } catch (const registry::RegistryError&) {
    // Keys that cannot be deleted are left as they are.
  }
}

std::string libraryVersion(const typelib::LibData& lib) {
  char buf[32];
  // Major 1 and minor 0 give "1.0".
  std::snprintf(buf, sizeof buf, "%d.%d", lib.major, lib.minor);
  return buf;
}

void registerFactory(const TComObjectFactory& f, const typelib::LibData& lib, const std::string& path) {
  const std::string key = "CLSID\\" + guidToString(f.classId());
  const std::string description = text::ansiToUtf8(f.description());
  setDefault(key, description);
  setDefault(key + "\\InprocServer32", path);
  // Single writes no ThreadingModel value at all, matching the empty word threadingWord gives it.
  if (f.threadingModel() != ThreadingModel::Single)
    setDefault(key + "\\InprocServer32", threadingWord(f.threadingModel()), "ThreadingModel");
  const std::string progId = text::ansiToUtf8(f.progId());
  if (!progId.empty()) {
    setDefault(progId, description);
    setDefault(progId + "\\Clsid", guidToString(f.classId()));
    setDefault(key + "\\ProgID", progId);
  }
  setDefault(key + "\\Version", libraryVersion(lib));
  setDefault(key + "\\TypeLib", guidToString(lib.guid));
}

void unregisterFactory(const TComObjectFactory& f) {
  const std::string key = "CLSID\\" + guidToString(f.classId());
  // Keys are removed in exactly the reverse of the order registerFactory writes them, so each
  // subkey goes before the key that holds it.
  deleteQuietly(key + "\\TypeLib");
  deleteQuietly(key + "\\Version");
  const std::string progId = text::ansiToUtf8(f.progId());
  if (!progId.empty()) {
    deleteQuietly(key + "\\ProgID");
    deleteQuietly(progId + "\\Clsid");
    deleteQuietly(progId);
  }
  deleteQuietly(key + "\\InprocServer32");
  deleteQuietly(key);
}

void updateRegistryEntries(TComServer& server, bool doRegister) {
  server.setRegistering(doRegister);
  auto& lib = server.typeLibrary();
  const std::string path = modulePath();
  if (doRegister) {
    HRESULT hr = RegisterTypeLib(&lib, path.c_str(), moduleFolder().c_str());
    if (FAILED(hr)) {
      auto record = takeErrorRecord();
      // The type library's own error record is preferred as the cause; without one, the status
      // text is used.
      std::string cause = record && !record->description.empty() ? text::toAnsi(record->description) : statusText(hr);
      throw registryEntryError("the type library: " + cause);
    }
  } else {
    // Removal ignores the result, so a type library that was never registered does not stop the
    // class entries from being removed.
    UnRegisterTypeLib(lib.data().guid, lib.data().major, lib.data().minor, lib.data().lcid, lib.data().syskind);
  }
  server.classes().forEach([&](TComObjectFactory& f) {
    // Classes with Internal instancing get no registry entries either way; createObject can still
    // make them through their factory.
    if (f.instancing() == Instancing::Internal) return;
    if (doRegister)
      registerFactory(f, lib.data(), path);
    else
      unregisterFactory(f);
  });
}

}  // namespace

void updateRegistry(TComServer& server, bool doRegister) {
  try {
    updateRegistryEntries(server, doRegister);
  } catch (const std::exception& e) {
    // The entry point answers only E_FAIL: the record tells the caller why.
    publishErrorRecord(GUID_NULL, server.serverName(), e.what(), server.helpFileName(), 0);
    throw;
  }
}

}  // namespace pendrel::frame
