#include "support/shared_wrappers.h"

#include <mutex>
#include <stdexcept>

#include "support/version_information.h"

namespace pendrel::support {
namespace {
// Plain pointer and flag: neither has a destructor that static destruction could run before the
// module's stop step frees the wrappers. std::mutex is constant-initialised and trivially
// destroyed.
std::mutex gMutex;
bool gOpen = false;
SharedWrappers* gWrappers = nullptr;

// The program's and the library's key paths come from the version notes of the host and of this
// library; reading them (two files, and the C++ library's locale set up for the streams) took
// about a third of the module's start. Nothing needs them before a wrapper is used, so they are
// read then.
SharedWrappers* makeWrappers() {
  using registry::Root;
  const std::string program = TVersionInformation::GetProgramKeyPath(0);
  const std::string library = TVersionInformation::GetProgramKeyPath(libraryModuleHandle());
  const std::string data = std::string(kMakerKey) + "\\Data";
  return new SharedWrappers{
      TRegWrap(Root::CurrentUser, kMakerKey),  TRegWrap(Root::LocalMachine, kMakerKey),
      TRegWrap(Root::CurrentUser, program),    TRegWrap(Root::LocalMachine, program),
      TRegWrap(Root::CurrentUser, library),    TRegWrap(Root::LocalMachine, library),
      TRegWrap(Root::CurrentUser, data),       TRegWrap(Root::LocalMachine, data)};
}
}  // namespace

void openSharedWrappers() {
  std::lock_guard lock(gMutex);
  delete gWrappers;
  gWrappers = nullptr;
  gOpen = true;
}

void closeSharedWrappers() {
  std::lock_guard lock(gMutex);
  delete gWrappers;
  gWrappers = nullptr;
  gOpen = false;
}

SharedWrappers& sharedWrappers() {
  std::lock_guard lock(gMutex);
  if (!gOpen) throw std::logic_error("the shared registry wrappers are not open");
  if (!gWrappers) gWrappers = makeWrappers();
  return *gWrappers;
}

}  // namespace pendrel::support
