// TTagInterfaceList: the TagInterfaceList object, a list in which hosts park interface
// references under text tags. Each item gets a reference number from one counter shared by every
// list in the library, so a reference names one item for as long as the library is loaded.
#pragma once

#include <string>
#include <vector>

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::util {

class TTagInterfaceList final : public frame::TAutoObject<TTagInterfaceList, ITagInterfaceList> {
 public:
  using TAutoObject::TAutoObject;
  ~TTagInterfaceList() override;

  HRESULT STDMETHODCALLTYPE get_Count(int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE Add(BSTR Tag, IUnknown* Iface, int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE Remove(int32_t Reference) override;
  HRESULT STDMETHODCALLTYPE Item(int32_t Reference, BSTR* Tag, IUnknown** Iface) override;
  HRESULT STDMETHODCALLTYPE FindByTag(BSTR Tag, int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE FindByInterface(IUnknown* Iface, int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE FindByIndex(int32_t Index, int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE FindByGUID(GUID ID, int32_t* Value) override;

 private:
  struct TagItem {
    int32_t reference;
    std::string tag;  // working text
    ComPtr<IUnknown> iface;
  };
  // Removes the item at `index`; its interface is released after the list is consistent again,
  // so a release that calls back into the list sees it without the item.
  void removeAt(std::size_t index);
  void clearItems();

  std::vector<TagItem> items_;
};

// Registers the class and sets the shared reference counter to 1.
void registerTagInterfaceList(frame::TComServer& server);

// The answer of Add for a null interface and of the find methods when no item qualifies.
inline constexpr int32_t kNoItem = -1;

}  // namespace pendrel::util
