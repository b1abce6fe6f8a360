// TComServer: the module's one server object, with the type library and the counts that decide
// whether the module may be unloaded; and TComClassManager, the registry of class factories.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "frame/typelib/type_library.h"

namespace pendrel::frame {

class TComObjectFactory;

// Owns the factories; the newest stands first.
class TComClassManager {
 public:
  TComClassManager();
  ~TComClassManager();
  void add(std::unique_ptr<TComObjectFactory> factory);
  TComObjectFactory* find(const CLSID& clsid) const;
  // Walks the factories newest first, under the write lock.
  void forEach(const std::function<void(TComObjectFactory&)>& visit);
  bool empty() const;
  // Frees the factories, newest first.
  void clear();

 private:
  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<TComObjectFactory>> factories_;
};

class TComServer {
 public:
  TComServer();
  ~TComServer();  // frees every factory
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;

  // The type library, loaded on first need and kept for the life of the module.
  typelib::TypeLibrary& typeLibrary();
  bool typeLibraryHeldOutside() const;
  // The server name, or the type library's name while it is empty.
  std::string serverName();
  const std::string& helpFileName() const { return helpFile_; }

  void objectCreated() { ++objectCount_; }
  void objectDestroyed() { --objectCount_; }
  LONG objectCount() const { return objectCount_; }
  LONG factoryAddRef() { return ++factoryCount_; }
  LONG factoryRelease() { return --factoryCount_; }
  LONG factoryCount() const { return factoryCount_; }
  void lockServer(bool lock) { lock ? ++objectCount_ : --objectCount_; }

  // The direction of the registry update under way.
  bool registering() const { return register_; }
  void setRegistering(bool value) { register_ = value; }

  TComClassManager& classes() { return classes_; }

 private:
  std::atomic<LONG> objectCount_{0};
  std::atomic<LONG> factoryCount_{0};
  ComPtr<typelib::TypeLibrary> typeLibrary_;
  std::string helpFile_;
  bool register_ = true;
  TComClassManager classes_;
};

// The module's server; nullptr before start and after stop.
TComServer* comServer();
void setComServer(TComServer* server);

}  // namespace pendrel::frame
