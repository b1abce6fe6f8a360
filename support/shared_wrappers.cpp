#include "support/shared_wrappers.h"

#include <stdexcept>

#include "support/version_information.h"

namespace pendrel::support {
namespace {
// A plain pointer: it has no destructor of its own that static destruction could run before
// the module's stop step frees it.
SharedWrappers* gWrappers = nullptr;
}

void openSharedWrappers() {
  using registry::Root;
  const std::string program = TVersionInformation::GetProgramKeyPath(0);
  const std::string library = TVersionInformation::GetProgramKeyPath(libraryModuleHandle());
  const std::string data = std::string(kMakerKey) + "\\Data";
  delete gWrappers;
  gWrappers = new SharedWrappers{
      TRegWrap(Root::CurrentUser, kMakerKey),  TRegWrap(Root::LocalMachine, kMakerKey),
      TRegWrap(Root::CurrentUser, program),    TRegWrap(Root::LocalMachine, program),
      TRegWrap(Root::CurrentUser, library),    TRegWrap(Root::LocalMachine, library),
      TRegWrap(Root::CurrentUser, data),       TRegWrap(Root::LocalMachine, data)};
}

void closeSharedWrappers() {
  delete gWrappers;
  gWrappers = nullptr;
}

SharedWrappers& sharedWrappers() {
  if (!gWrappers) throw std::logic_error("the shared registry wrappers are not open");
  return *gWrappers;
}

}  // namespace pendrel::support
