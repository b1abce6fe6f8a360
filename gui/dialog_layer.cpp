#include "gui/dialog_layer.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/errors.h"
#include "base/message_text.h"
#include "gui/dialog_messages.h"
#include "pendrel/message_box.h"
#include "pendrel/shared_library.h"

namespace pendrel::gui {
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

// Loads once per process, from beside the module or else wherever the dynamic loader finds it.
const Loaded& load() {
  static Loaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      loaded.table = &loadDialogLibrary({ownFolder() + kDialogLibraryName, kDialogLibraryName});
    } catch (const Error& e) {
      loaded.error = e.what();
    }
  });
  return loaded;
}

}  // namespace

const DialogTable& loadDialogLibrary(std::initializer_list<std::string> candidates) {
  // The library stays in the process when the handle closes (Qt cannot be unloaded, and the
  // runtime keeps the message-box backend the library installs).
  SharedLibrary library(candidates);
  if (!library.loaded()) throw Error(fillMessage(dialog_messages::kCannotLoad, {library.error()}));
  const DialogTableFunction entry = library.symbol(kDialogTableSymbol);
  const DialogTable* table = entry ? entry() : nullptr;
  if (!table || table->version != kDialogTableVersion)
    throw Error(fillMessage(dialog_messages::kMismatch, {kDialogLibraryName}));
  return *table;
}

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

}  // namespace pendrel::gui
