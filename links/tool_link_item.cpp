/*
 * Builds a tree of automation items from a catalogue node, each item holding the only references
 * to its children, and tears it down again; both walks use an explicit list instead of recursion.
 * The getters answer from fields copied at build time, and late binding is passed to
 * IToolLinkItem's description in the server's type library.
 */
#include "links/tool_link_item.h"

#include "frame/server.h"
#include "links/icon_pictures.h"

namespace pendrel::links {
namespace {

using frame::outRef;
using frame::setOut;

frame::typelib::TypeDescription& itemDescription() {
  frame::typelib::TypeDescription* d = frame::comServer()->typeLibrary().byGuid(IID_IToolLinkItem);
  // Raised when the server's type library holds no description of the interface.
  if (!d) throw Error("Type information missing for interface IToolLinkItem");
  return *d;
}

}  // namespace

ComPtr<IToolLinkItem> TToolLinkItem::Build(frame::TComObjectFactory& factory, const CatalogueNode& node) {
  auto make = [&factory](const CatalogueNode& from, ComPtr<IToolLinkItem>& held) {
    auto* item = new TToolLinkItem(factory, nullptr);
    item->construct();
    // The reference lands in `held`, the root or the parent's child slot; that slot owns the item,
    // and the raw pointer is used only while building.
    item->QueryInterface(IID_IToolLinkItem, held.putVoid());
    item->title_ = from.title;
    item->command_ = from.command;
    item->name_ = from.name;
    item->iconIndex_ = from.iconIndex;
    return item;
  };
  // Each item gets all its children at once; their own children follow from the stack.
  ComPtr<IToolLinkItem> root;
  std::vector<std::pair<const CatalogueNode*, TToolLinkItem*>> pending{{&node, make(node, root)}};
  while (!pending.empty()) {
    const auto [from, item] = pending.back();
    pending.pop_back();
    // Sized before any child is made, so the slot references handed to make stay valid.
    item->children_.resize(from->children.size());
    for (std::size_t i = 0; i < from->children.size(); ++i)
      pending.emplace_back(from->children[i].get(), make(*from->children[i], item->children_[i]));
  }
  return root;
}

TToolLinkItem::~TToolLinkItem() {
  // Releasing a child may destroy it, and its destructor would release its own children in
  // turn. While one destructor on this thread works through a queue, the others only add their
  // children to it.
  thread_local std::vector<ComPtr<IToolLinkItem>>* queue = nullptr;
  if (queue) {
    for (auto& c : children_) queue->push_back(std::move(c));
    return;
  }
  std::vector<ComPtr<IToolLinkItem>> pending = std::move(children_);
  queue = &pending;
  while (!pending.empty()) {
    ComPtr<IToolLinkItem> child = std::move(pending.back());
    pending.pop_back();
    // This release may destroy a child whose destructor only appends its own children here, so the
    // stack stays one level deep however deep the tree.
    child.reset();
  }
  queue = nullptr;
}

HRESULT TToolLinkItem::get_Title(BSTR* Value) {
  return guard([&] { setOut(Value, title_); });
}

HRESULT TToolLinkItem::get_Command(BSTR* Value) {
  return guard([&] { setOut(Value, command_); });
}

HRESULT TToolLinkItem::get_Icon(IPictureDisp** Value) {
  return guard([&] { outRef(Value) = IconPicture(iconIndex_).detach(); });
}

HRESULT TToolLinkItem::get_Count(int32_t* Value) {
  return guard([&] { outRef(Value) = static_cast<int32_t>(children_.size()); });
}

HRESULT TToolLinkItem::get_SubItem(int32_t Index, IToolLinkItem** Value) {
  return guard([&] {
    IToolLinkItem*& out = outRef(Value);
    // An index out of range hands out no item and still succeeds.
    if (Index < 0 || static_cast<std::size_t>(Index) >= children_.size()) return;
    out = children_[static_cast<std::size_t>(Index)].get();
    // The caller gets a reference of its own; the parent keeps its own.
    out->AddRef();
  });
}

HRESULT TToolLinkItem::get_IconIndex(int32_t* Value) {
  return guard([&] { outRef(Value) = iconIndex_; });
}

HRESULT TToolLinkItem::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // Only index 0 is valid; the description gets a reference for the caller to release.
  if (index != 0) return DISP_E_BADINDEX;
  return guard([&] {
    *info = &itemDescription();
    (*info)->AddRef();
  });
}

HRESULT TToolLinkItem::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // Follows IDispatch's rule that riid is GUID_NULL; Invoke then calls through this object's
  // IToolLinkItem pointer.
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return itemDescription().GetIDsOfNames(names, count, ids);
}

HRESULT TToolLinkItem::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return itemDescription().Invoke(findInterface(IID_IToolLinkItem), id, flags, params, result, excep, argErr);
}

}  // namespace pendrel::links
