// TFindFile: the FindFile object. It keeps no state; every call works from its arguments and
// the machine as it is.
#pragma once

#include <string>
#include <vector>

#include "frame/com_object.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::util {

class TFindFile final : public frame::TAutoObject<TFindFile, IFindFile> {
 public:
  using TAutoObject::TAutoObject;

  HRESULT STDMETHODCALLTYPE FindExisting(BSTR FileName, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE Expand(BSTR FileName, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE MakeRelative(BSTR AbsoluteFileName, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE List(BSTR Path, EFindFlags Flags, BSTR* Value) override;

  // The 23 folder tokens, appended in their order (util/folder_tokens.h has the same for code
  // that does not see the frame).
  static void GetFolderTokens(std::vector<std::string>& list);
};

void registerFindFile(frame::TComServer& server);

}  // namespace pendrel::util
