// The dialog library's one exported function: its entry table. Every entry catches what goes
// wrong and hands back a message, so no exception leaves the library.
#include <exception>
#include <string>

#include "dialogs/dialog_table.h"
#include "dialogs/ui/dialog_library.h"
#include "dialogs/ui/about_form.h"
#include "dialogs/ui/close_window.h"
#include "dialogs/ui/file_dialogs.h"
#include "dialogs/ui/find_file_test_form.h"
#include "links/ui/resource_options_form.h"

namespace pendrel::dialogs::ui {
namespace {

// Runs body and returns true only when it returns normally. A standard exception writes its what()
// text to error and a non-standard one writes a fixed message, both only when error is not null,
// and both give false. The catch-all is what lets the template keep its noexcept promise.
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

// Every entry below dereferences its pointer arguments other than error without a check, so the
// caller must pass valid ones; only error may be null.
bool tovrinOptions(uint32_t owner, ITovrinLink* link, std::string* error) {
  return reported(error, [&] { links::ui::showResourceOptions(owner, link); });
}

bool renderTovrinOptions(ITovrinLink* link, const char* pngPath, std::string* error) {
  return reported(error, [&] { links::ui::renderResourceOptions(link, pngPath); });
}

bool aboutBox(uint32_t owner, const AboutContent* content, std::string* error) {
  return reported(error, [&] { showAboutBox(owner, *content); });
}

bool renderAbout(const AboutContent* content, const char* pngPath, std::string* error) {
  return reported(error, [&] { renderAboutBox(*content, pngPath); });
}

bool findFileTest(uint32_t owner, IFindFile* finder, const std::vector<std::string>* tokens, std::string* error) {
  return reported(error, [&] { showFindFileTest(owner, finder, *tokens); });
}

bool renderFindFile(IFindFile* finder, const std::vector<std::string>* tokens, const char* pngPath,
                    std::string* error) {
  return reported(error, [&] { renderFindFileTest(finder, *tokens, pngPath); });
}

bool fileDialog(const FileDialogRequest* request, std::string* chosen, int* selectedFilter, std::string* error) {
  return reported(error, [&] { runFileDialog(*request, *chosen, *selectedFilter); });
}

bool closeAWindow(uint32_t window, std::string* error) {
  return reported(error, [&] { closeWindow(window); });
}

// The functions must be listed in the order of DialogTable's fields; the loader accepts the table
// only when its version equals kDialogTableVersion.
constexpr DialogTable kTable = {kDialogTableVersion, &tovrinOptions, &renderTovrinOptions, &aboutBox, &renderAbout,
                                &findFileTest,       &renderFindFile, &fileDialog,         &closeAWindow};

}  // namespace
}  // namespace pendrel::dialogs::ui

// The static's initialisation installs the message boxes on the first call only; every call
// returns the same constant table.
extern "C" __attribute__((visibility("default"))) const pendrel::dialogs::DialogTable* PendrelDialogTable() {
  static const bool installed = (pendrel::dialogs::ui::installMessageBoxes(), true);
  (void)installed;
  return &pendrel::dialogs::ui::kTable;
}
