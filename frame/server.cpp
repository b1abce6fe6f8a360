/*
 * Keeps the module's one server pointer, a lock-guarded list of class factories, and the server's
 * type library, which is created on first use. Factories are added at the front and found by CLSID
 * under a shared lock.
 */
#include "frame/server.h"

#include <mutex>

#include "frame/factory.h"
#include "pendrel/text.h"

namespace pendrel::frame {

namespace {
TComServer* gServer = nullptr;
}

TComServer* comServer() { return gServer; }
void setComServer(TComServer* server) { gServer = server; }

TComClassManager::TComClassManager() = default;
TComClassManager::~TComClassManager() { clear(); }

void TComClassManager::add(std::unique_ptr<TComObjectFactory> factory) {
  std::unique_lock lock(lock_);
  // Inserting at the front keeps the newest first, so find returns the latest factory when two
  // share a CLSID.
  factories_.insert(factories_.begin(), std::move(factory));
}

TComObjectFactory* TComClassManager::find(const CLSID& clsid) const {
  std::shared_lock lock(lock_);
  for (const auto& f : factories_)
    if (f->classId() == clsid) return f.get();
  return nullptr;
}

void TComClassManager::forEach(const std::function<void(TComObjectFactory&)>& visit) {
  // The lock stays held while visiting and std::shared_mutex is not recursive, so a visitor must
  // not call back into this manager.
  std::unique_lock lock(lock_);
  for (const auto& f : factories_) visit(*f);
}

bool TComClassManager::empty() const {
  std::shared_lock lock(lock_);
  return factories_.empty();
}

void TComClassManager::clear() {
  std::unique_lock lock(lock_);
  factories_.clear();  // front to back: newest first
}

TComServer::TComServer() = default;

TComServer::~TComServer() { classes_.clear(); }

typelib::TypeLibrary& TComServer::typeLibrary() {
  if (!typeLibrary_) typeLibrary_ = typelib::TypeLibrary::create();
  return *typeLibrary_;
}

// References beyond the server's own one mean someone else still holds the library.
bool TComServer::typeLibraryHeldOutside() const { return typeLibrary_ && typeLibrary_->references() > 1; }

std::string TComServer::serverName() { return text::toAnsi(typeLibrary().data().name); }

}  // namespace pendrel::frame
