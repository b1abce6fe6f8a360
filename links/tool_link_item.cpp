#include "links/tool_link_item.h"

#include "frame/server.h"
#include "links/icon_pictures.h"

namespace pendrel::links {
namespace {

using frame::outRef;
using frame::setOut;

frame::typelib::TypeDescription& itemDescription() {
  frame::typelib::TypeDescription* d = frame::comServer()->typeLibrary().byGuid(IID_IToolLinkItem);
  if (!d) throw Error("Type information missing for interface IToolLinkItem");
  return *d;
}

}  // namespace

ComPtr<IToolLinkItem> TToolLinkItem::Build(frame::TComObjectFactory& factory, const CatalogueNode& node) {
  auto* item = new TToolLinkItem(factory, nullptr);
  item->construct();
  ComPtr<IToolLinkItem> held;
  item->QueryInterface(IID_IToolLinkItem, held.putVoid());
  item->title_ = node.title;
  item->command_ = node.command;
  item->name_ = node.name;
  item->iconIndex_ = node.iconIndex;
  item->children_.reserve(node.children.size());
  for (const auto& child : node.children) item->children_.push_back(Build(factory, *child));
  return held;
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
    if (Index < 0 || static_cast<std::size_t>(Index) >= children_.size()) return;
    out = children_[static_cast<std::size_t>(Index)].get();
    out->AddRef();
  });
}

HRESULT TToolLinkItem::get_IconIndex(int32_t* Value) {
  return guard([&] { outRef(Value) = iconIndex_; });
}

HRESULT TToolLinkItem::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return guard([&] {
    *info = &itemDescription();
    (*info)->AddRef();
  });
}

HRESULT TToolLinkItem::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return itemDescription().GetIDsOfNames(names, count, ids);
}

HRESULT TToolLinkItem::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return itemDescription().Invoke(findInterface(IID_IToolLinkItem), id, flags, params, result, excep, argErr);
}

}  // namespace pendrel::links
