// The dialog library's composition root: its one exported function, the entry table, which
// gathers the windows of every subsystem. Every entry catches what goes wrong and hands back a
// message, so no exception leaves the library.
#include <QApplication>
#include <QCursor>
#include <QThread>
#include <exception>
#include <string>

#include "dialogs/ui/about_form.h"
#include "dialogs/ui/find_file_test_form.h"
#include "gui/dialog_table.h"
#include "gui/ui/application.h"
#include "gui/ui/close_window.h"
#include "gui/ui/file_dialogs.h"
#include "gui/ui/message_box.h"
#include "links/ui/link_icons.h"
#include "links/ui/link_select_form.h"
#include "links/ui/resource_options_form.h"

namespace pendrel::module {
namespace {

using gui::AboutContent;
using gui::FileDialogRequest;

// Runs body and returns true; on any exception it returns false and, when error is not null,
// stores e.what() or a generic text. noexcept keeps anything from escaping.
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

bool aboutBox(uint32_t owner, const AboutContent* content, std::string* error) {
  // content must not be null; the same holds for tokens, request, chosen and selectedFilter below.
  return reported(error, [&] { dialogs::ui::showAboutBox(owner, *content); });
}

bool renderAbout(const AboutContent* content, const char* pngPath, std::string* error) {
  return reported(error, [&] { dialogs::ui::renderAboutBox(*content, pngPath); });
}

bool findFileTest(uint32_t owner, IFindFile* finder, const std::vector<std::string>* tokens, std::string* error) {
  return reported(error, [&] { dialogs::ui::showFindFileTest(owner, finder, *tokens); });
}

bool renderFindFile(IFindFile* finder, const std::vector<std::string>* tokens, const char* pngPath,
                    std::string* error) {
  return reported(error, [&] { dialogs::ui::renderFindFileTest(finder, *tokens, pngPath); });
}

bool fileDialog(const FileDialogRequest* request, std::string* chosen, int* selectedFilter, std::string* error) {
  // The chosen path and filter index come back through chosen and selectedFilter.
  return reported(error, [&] { gui::ui::runFileDialog(*request, *chosen, *selectedFilter); });
}

bool closeAWindow(uint32_t window, std::string* error) {
  return reported(error, [&] { gui::ui::closeWindow(window); });
}

// The override cursor stacks: one push for each turn on, one pop for each turn off. Only the
// thread that runs the application object may touch it.
void busyCursor(bool on) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a QApplication, or when called from another thread, this does nothing.
  if (!app || app->thread() != QThread::currentThread()) return;
  // Turning the cursor off pops only when an override is set, so an extra off does nothing.
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

bool linkIconPng(int index, int pixels, std::string* png, std::string* error) {
  return reported(error, [&] {
    // The application object must exist before icons can be drawn.
    gui::ui::ensureApplication();
    const QByteArray bytes = links::ui::LinkIconPng(index, pixels);
    // The PNG bytes are copied into the std::string, which can hold zero bytes.
    png->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  });
}

bool linkSelect(uint32_t owner, IToolLink* link, int32_t flags, const char* hostKey, std::string* error) {
  return reported(error, [&] { links::ui::showLinkSelect(owner, link, flags, hostKey); });
}

bool renderLinkSelect(IToolLink* link, const char* filter, const char* pngPath, std::string* error) {
  return reported(error, [&] { links::ui::renderLinkSelect(link, filter, pngPath); });
}

bool renderLinkIcons(int pixels, const char* pngPath, std::string* error) {
  return reported(error, [&] {
    gui::ui::ensureApplication();
    links::ui::RenderLinkIconSheet(pixels, pngPath);
  });
}

// Entries follow the field order of DialogTable, with the table version first.
constexpr gui::DialogTable kTable = {
    gui::kDialogTableVersion, &tovrinOptions, &renderTovrinOptions, &aboutBox,       &renderAbout,
    &findFileTest,       &renderFindFile, &fileDialog,         &closeAWindow,   &busyCursor,
    &linkIconPng,        &linkSelect,     &renderLinkSelect,   &renderLinkIcons};

}  // namespace
}  // namespace pendrel::module

extern "C" __attribute__((visibility("default"))) const pendrel::gui::DialogTable* PendrelDialogTable() {
  // A function-local static runs installMessageBoxes once, on the first call; every call returns
  // the same table.
  static const bool installed = (pendrel::gui::ui::installMessageBoxes(), true);
  (void)installed;
  return &pendrel::module::kTable;
}
