#include "support/shared_wrappers.h"

#include <stdexcept>

#include "support/version_information.h"

namespace pendrel::support {
namespace {
std::unique_ptr<SharedWrappers> gWrappers;
}

void openSharedWrappers() {
  using registry::Root;
  const std::string program = TVersionInformation::GetProgramKeyPath(0);
  const std::string library = TVersionInformation::GetProgramKeyPath(libraryModuleHandle());
  const std::string data = std::string(kMakerKey) + "\\Data";
  gWrappers.reset(new SharedWrappers{
      TRegWrap(Root::CurrentUser, kMakerKey),  TRegWrap(Root::LocalMachine, kMakerKey),
      TRegWrap(Root::CurrentUser, program),    TRegWrap(Root::LocalMachine, program),
      TRegWrap(Root::CurrentUser, library),    TRegWrap(Root::LocalMachine, library),
      TRegWrap(Root::CurrentUser, data),       TRegWrap(Root::LocalMachine, data)});
}

void closeSharedWrappers() { gWrappers.reset(); }

SharedWrappers& sharedWrappers() {
  if (!gWrappers) throw std::logic_error("the shared registry wrappers are not open");
  return *gWrappers;
}

}  // namespace pendrel::support
