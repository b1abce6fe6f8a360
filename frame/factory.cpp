/*
 * Builds and checks one factory per creatable class, then serves creation requests for it.
 * registerClass matches the class against the server's type library and fixes its name,
 * description, dispatch description and error interface. Only after that does it hand the factory
 * to the server, where CreateInstance can be reached. CreateInstance allocates, initializes and
 * queries a new object, and deletes it on any failure before a reference is handed out. Factory
 * reference counts feed the server's factory count rather than the factory's own lifetime.
 */
#include "frame/factory.h"

#include "frame/com_object_core.h"
#include "base/errors.h"
#include "pendrel/message_box.h"
#include "pendrel/text.h"

namespace pendrel::frame {

const char* threadingWord(ThreadingModel model) {
  switch (model) {
    case ThreadingModel::Apartment: return "Apartment";
    case ThreadingModel::Free: return "Free";
    case ThreadingModel::Both: return "Both";
    case ThreadingModel::Neutral: return "Neutral";
    case ThreadingModel::Single: break;
  }
  return "";
}

TComObjectFactory::TComObjectFactory(TComServer& server, const ClassInfo& info, Instancing instancing,
                                     ThreadingModel model)
    : server_(server), info_(info), instancing_(instancing), threading_(model) {}

void TComObjectFactory::registerClass(TComServer& server, const ClassInfo& info, Instancing instancing,
                                      ThreadingModel model) {
  // The factory is held by unique_ptr so each throw below frees it; ownership passes to the server
  // only on the last line.
  std::unique_ptr<TComObjectFactory> f(new TComObjectFactory(server, info, instancing, model));

  auto& lib = server.typeLibrary();
  f->classType_ = lib.byGuid(info.classId);
  if (!f->classType_ || f->classType_->data().kind != TKIND_COCLASS)
    throw Error(std::string("Type information missing for class ") + info.implementingClass);
  f->className_ = text::toAnsi(f->classType_->data().name);
  f->description_ = f->classType_->data().help ? text::toAnsi(f->classType_->data().help) : std::string();

  const auto& coclass = f->classType_->data();
  // Takes the first implemented interface marked default and not source. The loop stops once one
  // resolves, and one whose href does not resolve is skipped.
  for (uint16_t i = 0; i < coclass.implCount && !f->dispatchType_; ++i) {
    const auto& impl = coclass.impls[i];
    if ((impl.flags & IMPLTYPEFLAG_FDEFAULT) && !(impl.flags & IMPLTYPEFLAG_FSOURCE))
      f->dispatchType_ = lib.byHref(static_cast<HREFTYPE>(impl.href));
  }
  if (!f->dispatchType_) throw Error(std::string("Incorrect type information for class ") + info.implementingClass);
  // The default interface found in the type library must also be listed in the ClassInfo
  // interfaces, or registration fails.
  if (!f->implements(f->dispatchType_->data().guid))
    throw Error(std::string("Dispatch interface missing from class ") + info.implementingClass);
  f->errorIid_ = f->dispatchType_->data().guid;
  server.classes().add(std::move(f));
}

bool TComObjectFactory::implements(const IID& iid) const {
  for (const IID& i : info_.interfaces)
    if (i == iid) return true;
  return false;
}

std::string TComObjectFactory::progId() const { return server_.serverName() + "." + className_; }

HRESULT TComObjectFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Factories live until the module is unloaded; their references only keep the server's count.
ULONG TComObjectFactory::AddRef() { return static_cast<ULONG>(server_.factoryAddRef()); }
ULONG TComObjectFactory::Release() { return static_cast<ULONG>(server_.factoryRelease()); }

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object may ask only for IUnknown, because it needs the non-delegating one to control
  // the aggregate.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  TComObject* object = nullptr;
  try {
    object = info_.allocate(*this, outer);
    // allocate leaves the count at 1 and construct brings it to 0. If either throws, object is
    // deleted below, and it is still null when allocate was the one that threw.
    object->construct();
  } catch (const std::exception& e) {
    delete object;
    if (showErrors_) {
      std::string message = e.what();
      // A full stop is added unless the message ends in one or in something that sorts before it.
      if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
      // For example, "Bad key" is shown as "Bad key.", while "Done!" stays as it is because '!'
      // sorts before '.'.
      ui::messageBox(0, "DAX Error", text::ansiToUtf8(message), ui::Icon::Stop, ui::Buttons::Ok, true);
    }
    return E_UNEXPECTED;
  } catch (...) {
    delete object;
    return E_UNEXPECTED;
  }
  HRESULT hr = outer ? object->innerUnknown(ppv) : object->ObjQueryInterface(riid, ppv);
  if (FAILED(hr)) delete object;  // still unreferenced
  return hr;
}

HRESULT TComObjectFactory::LockServer(BOOL lock) {
  server_.lockServer(lock != 0);
  return S_OK;
}

}  // namespace pendrel::frame
