// TToolLinkItem: one node of a built catalogue (a folder or a link), handed to hosts through
// IToolLinkItem. Items have no class of their own to create them: they borrow the ToolLink
// object's factory for the module's object count and their error records, and dispatch through
// IToolLinkItem's own type description.
#pragma once

#include <string>
#include <vector>

#include "frame/com_object.h"
#include "links/catalogue.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::links {

class TToolLinkItem final : public frame::TAutoObject<TToolLinkItem, IToolLinkItem> {
 public:
  using TAutoObject::TAutoObject;
  // Lets go of the children without recursing into their subtrees, however deep they are.
  ~TToolLinkItem() override;

  // The items for a node and its subtree; the caller holds the one reference of the result.
  static ComPtr<IToolLinkItem> Build(frame::TComObjectFactory& factory, const CatalogueNode& node);

  HRESULT STDMETHODCALLTYPE get_Title(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE get_Command(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE get_Icon(IPictureDisp** Value) override;
  HRESULT STDMETHODCALLTYPE get_Count(int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE get_SubItem(int32_t Index, IToolLinkItem** Value) override;
  HRESULT STDMETHODCALLTYPE get_IconIndex(int32_t* Value) override;

  // Late binding through IToolLinkItem's description rather than the factory's class.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* argErr) override;

 private:
  std::string title_, command_, name_;
  int32_t iconIndex_ = -1;
  std::vector<ComPtr<IToolLinkItem>> children_;
};

}  // namespace pendrel::links
