#include "dialogs/dialog_layer.h"

#include <dlfcn.h>

#include <string>

#include "base/errors.h"
#include "base/message_text.h"
#include "dialogs/dialog_messages.h"
#include "pendrel/message_box.h"
#include "pendrel/shared_library.h"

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

// Loaded once per process (a static's thread-safe initialisation). The library stays loaded for
// good (Qt cannot be unloaded, and the runtime keeps the message-box backend the library installs).
struct Loaded {
  SharedLibrary library{ownFolder() + kDialogLibraryName, kDialogLibraryName};
  DialogTableFunction entry = library.symbol(kDialogTableSymbol);
  const DialogTable* table = nullptr;
  std::string error;

  Loaded() {
    if (!library.loaded()) {
      error = fillMessage(dialog_messages::kCannotLoad, {library.error()});
      return;
    }
    const DialogTable* found = entry ? entry() : nullptr;
    if (!found || found->version != kDialogTableVersion) {
      error = fillMessage(dialog_messages::kMismatch, {kDialogLibraryName});
      return;
    }
    table = found;
  }
};

const Loaded& load() {
  static const Loaded loaded;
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
