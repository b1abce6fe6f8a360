/*
 * Keeps interface pointers under text tags, and gives each item a number from gNextReference,
 * which every list shares under the library lock. Add does everything that can fail for lack of
 * memory before taking a number, so a failure leaves the list and the counter as they were.
 * removeAt moves the interface out before erasing the item, so its release runs when the list is
 * already consistent. The find methods return the reference of the first item in list order, or
 * kNoItem. registerTagInterfaceList resets the counter to 1.
 */
#include "util/tag_interface_list.h"

#include <limits>
#include <mutex>
#include <new>

#include "frame/module_info.h"
#include "pendrel/ascii.h"
#include "pendrel/fault_injection.h"
#include "pendrel/text.h"
#include "util/tag_interface_list_messages.h"

namespace pendrel::util {
namespace {

using frame::outRef;

// The next reference for any list in the library, guarded by the library-wide lock.
int32_t gNextReference = 1;

int32_t takeReference() {
  // The lock is needed because every list in the library draws from the same counter.
  std::lock_guard lock(frame::libraryLock());
  if (gNextReference == std::numeric_limits<int32_t>::max())
    throw Error(tag_list_messages::kNoReferencesLeft);  // never wrap round to a used number
  return gNextReference++;
}

}  // namespace

TTagInterfaceList::~TTagInterfaceList() { clearItems(); }

void TTagInterfaceList::removeAt(std::size_t index) {
  // released goes out of scope after the erase, so the interface is released only then.
  ComPtr<IUnknown> released = std::move(items_[index].iface);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Removing from the end keeps the remaining indices valid. The loop checks the size again each
// time, so a release that changes the list is handled.
void TTagInterfaceList::clearItems() {
  while (!items_.empty()) removeAt(items_.size() - 1);
}

HRESULT TTagInterfaceList::get_Count(int32_t* Value) {
  return guard([&] { outRef(Value) = static_cast<int32_t>(items_.size()); });
}

HRESULT TTagInterfaceList::Add(BSTR Tag, IUnknown* Iface, int32_t* Value) {
  return guard([&] {
    int32_t& result = outRef(Value);
    // A null interface leaves the answer at kNoItem and changes nothing.
    result = kNoItem;
    if (!Iface) return;
    // Everything that can run out of memory happens before the list or the counter changes.
    std::string tag;
    try {
      // When detail::allocationAllowed() refuses, the same path is taken as for a real allocation
      // failure.
      if (!detail::allocationAllowed()) throw std::bad_alloc();
      tag = text::ansiOf(Tag);
      // Reserving here means push_back below does not need to grow the vector after a reference
      // has been taken.
      items_.reserve(items_.size() + 1);
    } catch (const std::bad_alloc&) {
      throw ComError(E_OUTOFMEMORY, tag_list_messages::kOutOfMemory);
    }
    const int32_t reference = takeReference();
    items_.push_back({reference, std::move(tag), ComPtr<IUnknown>(Iface)});
    result = reference;
  });
}

HRESULT TTagInterfaceList::Clear() {
  return guard([&] { clearItems(); });
}

HRESULT TTagInterfaceList::Remove(int32_t Reference) {
  return guard([&] {
    // A reference that is not in the list is ignored.
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].reference == Reference) {
        removeAt(i);
        return;
      }
  });
}

HRESULT TTagInterfaceList::Item(int32_t Reference, BSTR* Tag, IUnknown** Iface) {
  return guard([&] {
    BSTR& tagOut = outRef(Tag);
    IUnknown*& ifaceOut = outRef(Iface);
    // Both outputs are cleared first, so an unknown reference returns null for both.
    tagOut = nullptr;
    ifaceOut = nullptr;
    for (const TagItem& item : items_)
      if (item.reference == Reference) {
        frame::setOut(Tag, item.tag);
        // The item's pointer is copied into a temporary ComPtr, and that pointer is detached to
        // the caller; the item keeps its own.
        ifaceOut = ComPtr<IUnknown>(item.iface).detach();
        return;
      }
  });
}

HRESULT TTagInterfaceList::FindByTag(BSTR Tag, int32_t* Value) {
  return guard([&] {
    int32_t& result = outRef(Value);
    const std::string tag = text::ansiOf(Tag);
    result = kNoItem;
    for (const TagItem& item : items_)
      if (ascii::equalFolded(item.tag, tag)) {
        result = item.reference;
        return;
      }
  });
}

HRESULT TTagInterfaceList::FindByInterface(IUnknown* Iface, int32_t* Value) {
  return guard([&] {
    int32_t& result = outRef(Value);
    result = kNoItem;
    for (const TagItem& item : items_)
      if (item.iface.get() == Iface) {
        result = item.reference;
        return;
      }
  });
}

HRESULT TTagInterfaceList::FindByIndex(int32_t Index, int32_t* Value) {
  return guard([&] {
    // Index is the 0-based position in order of addition; removals close the gaps.
    outRef(Value) =
        Index >= 0 && static_cast<std::size_t>(Index) < items_.size() ? items_[static_cast<std::size_t>(Index)].reference : kNoItem;
  });
}

HRESULT TTagInterfaceList::FindByGUID(GUID ID, int32_t* Value) {
  return guard([&] {
    int32_t& result = outRef(Value);
    result = kNoItem;
    // By position: the item's own QueryInterface may call back into the list.
    for (std::size_t i = 0; i < items_.size(); ++i) {
      // The reference is read before the call, and the copied ComPtr keeps the interface alive
      // even if the callback removes the item.
      const int32_t reference = items_[i].reference;
      ComPtr<IUnknown> answer;
      if (SUCCEEDED(ComPtr<IUnknown>(items_[i].iface)->QueryInterface(ID, answer.putVoid()))) {
        result = reference;
        return;  // the interface obtained goes with `answer`
      }
    }
  });
}

void registerTagInterfaceList(frame::TComServer& server) {
  {
    std::lock_guard lock(frame::libraryLock());
    // Resetting under the lock keeps this in step with takeReference.
    gNextReference = 1;
  }
  frame::TComObjectFactory::registerClass(server, TTagInterfaceList::classInfo("TTagInterfaceList", CLSID_TagInterfaceList),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::util
