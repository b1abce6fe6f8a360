#include "dialogs/dialog_layer.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/errors.h"
#include "base/message_text.h"
#include "dialogs/dialog_messages.h"
#include "pendrel/message_box.h"

namespace pendrel::dialogs {
namespace {

// The folder of the shared object this code is linked into: the dialog library is installed
// beside the module.
std::string ownFolder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Loaded {
  const DialogTable* table = nullptr;
  std::string error;
};

// Loads once per process. The library stays loaded for good (Qt cannot be unloaded, and the
// runtime keeps the message-box backend the library installs).
const Loaded& load() {
  static Loaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    void* handle = ::dlopen((ownFolder() + kDialogLibraryName).c_str(), flags);
    if (!handle) handle = ::dlopen(kDialogLibraryName, flags);
    if (!handle) {
      const char* why = ::dlerror();
      loaded.error = fillMessage(dialog_messages::kCannotLoad, {why ? why : kDialogLibraryName});
      return;
    }
    auto entry = reinterpret_cast<DialogTableFunction>(::dlsym(handle, kDialogTableSymbol));
    const DialogTable* table = entry ? entry() : nullptr;
    if (!table || table->version != kDialogTableVersion) {
      loaded.error = fillMessage(dialog_messages::kMismatch, {kDialogLibraryName});
      return;
    }
    loaded.table = table;
  });
  return loaded;
}

}  // namespace

const DialogTable& dialogLibrary() {
  if (!ui::displayAvailable())
    throw Error(dialog_messages::kNoDisplay);
  const Loaded& l = load();
  if (!l.table) throw Error(l.error);
  return *l.table;
}

void offerToMessageBoxes() {
  ui::setMessageBoxLoader([] { load(); });
}

void withdrawFromMessageBoxes() { ui::setMessageBoxLoader(nullptr); }

void showBusyCursor(bool on) noexcept {
  if (!ui::displayAvailable()) return;
  const Loaded& l = load();
  if (l.table) l.table->busyCursor(on);
}

}  // namespace pendrel::dialogs
