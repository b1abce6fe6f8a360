// The dialog library's one exported function: its entry table. Every entry catches what goes
// wrong and hands back a message, so no exception leaves the library.
#include <exception>
#include <string>

#include "dialogs/dialog_table.h"
#include "dialogs/ui/dialog_library.h"
#include "links/ui/resource_options_form.h"

namespace pendrel::dialogs::ui {
namespace {

template <class Body>
bool reported(std::string* error, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  } catch (...) {
    if (error) *error = "The dialog failed.";
  }
  return false;
}

bool tovrinOptions(uint32_t owner, ITovrinLink* link, std::string* error) {
  return reported(error, [&] { links::ui::showResourceOptions(owner, link); });
}

bool renderTovrinOptions(ITovrinLink* link, const char* pngPath, std::string* error) {
  return reported(error, [&] { links::ui::renderResourceOptions(link, pngPath); });
}

constexpr DialogTable kTable = {kDialogTableVersion, &tovrinOptions, &renderTovrinOptions};

}  // namespace
}  // namespace pendrel::dialogs::ui

extern "C" __attribute__((visibility("default"))) const pendrel::dialogs::DialogTable* PendrelDialogTable() {
  static const bool installed = (pendrel::dialogs::ui::installMessageBoxes(), true);
  (void)installed;
  return &pendrel::dialogs::ui::kTable;
}
