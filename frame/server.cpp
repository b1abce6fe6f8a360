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

void TComClassManager::add(TComObjectFactory* factory) {
  std::unique_lock lock(lock_);
  factory->next = head_;
  head_ = factory;
}

void TComClassManager::remove(TComObjectFactory* factory) {
  std::unique_lock lock(lock_);
  for (TComObjectFactory** p = &head_; *p; p = &(*p)->next) {
    if (*p == factory) {
      *p = factory->next;
      factory->next = nullptr;
      return;
    }
  }
}

TComObjectFactory* TComClassManager::find(const CLSID& clsid) const {
  std::shared_lock lock(lock_);
  for (TComObjectFactory* f = head_; f; f = f->next)
    if (f->classId() == clsid) return f;
  return nullptr;
}

void TComClassManager::forEach(const std::function<void(TComObjectFactory&)>& visit) {
  std::unique_lock lock(lock_);
  for (TComObjectFactory* f = head_; f; f = f->next) visit(*f);
}

bool TComClassManager::empty() const {
  std::shared_lock lock(lock_);
  return head_ == nullptr;
}

TComServer::TComServer() = default;

TComServer::~TComServer() {
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
    classes_.remove(*it);
    delete *it;
  }
}

void TComServer::adopt(TComObjectFactory* factory) {
  owned_.push_back(factory);
  classes_.add(factory);
}

typelib::TypeLibrary& TComServer::typeLibrary() {
  if (!typeLibrary_) typeLibrary_ = typelib::TypeLibrary::create();
  return *typeLibrary_;
}

bool TComServer::typeLibraryHeldOutside() const { return typeLibrary_ && typeLibrary_->references() > 1; }

std::string TComServer::serverName() { return text::toAnsi(typeLibrary().data().name); }

}  // namespace pendrel::frame
