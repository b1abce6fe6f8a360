// TToolKitLink: the ToolLink object. A host names the resource-link files and a topic; the
// object loads the layered catalogue, counts and builds its tree of items, shows the link
// selection dialog and runs a link's command.
#pragma once

#include <memory>
#include <string>

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"
#include "support/multiple_settings.h"

namespace pendrel::links {

class TToolKitLink final : public frame::TAutoObject<TToolKitLink, IToolLink> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_FileName(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_TopicName(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_TopicName(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_Count(int32_t* Value) override;
  HRESULT STDMETHODCALLTYPE Select(int32_t Parent) override;
  HRESULT STDMETHODCALLTYPE get_InterfaceList(ITagInterfaceList** Value) override;
  HRESULT STDMETHODCALLTYPE get_Flags(EToolLinkFlags* Value) override;
  HRESULT STDMETHODCALLTYPE put_Flags(EToolLinkFlags Value) override;
  HRESULT STDMETHODCALLTYPE ExecCommand(int32_t WindowHandle, BSTR Command, VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE RootItem(IToolLinkItem** Value) override;

 protected:
  void Initialize() override;

 private:
  void LoadCatalogue();
  int32_t count();
  bool exec(int32_t windowHandle, const std::string& command);
  bool callAssistant(int32_t windowHandle, std::string rest);
  void RunCommandLine(const std::string& line);
  std::string FindResourceFile(const std::string& name);

  ComPtr<ITagInterfaceList> interfaceList_;
  ComPtr<IFindFile> findFile_;
  std::string fileName_;
  std::string topicName_;
  std::unique_ptr<support::TMultipleSettings> settings_;
  ComPtr<ITovrinLink> tovrinLink_;
  int32_t flags_ = tlfCloseOnStart;
  ComPtr<IToolLinkItem> rootItem_;
};

void registerToolLink(frame::TComServer& server);

}  // namespace pendrel::links
