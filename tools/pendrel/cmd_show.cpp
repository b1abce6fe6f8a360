// pendrel show: shows one of the library's dialogs, or renders it to a PNG file so people can
// look at it without a screen. The dialog works on a real object of the registered module.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "arguments.h"
#include "command.h"
#include "dialogs/about_content.h"
#include "dialogs/desktop_companion.h"
#include "gui/dialog_layer.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/message_box.h"
#include "pendrel/modules.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"
#include "settings_files.h"
#include "support/version_information.h"
#include "util/folder_tokens.h"

namespace pendrel::tool {
namespace {

// The dialog library is installed beside the module that the class is registered with.
const gui::DialogTable& dialogLibraryFor(const CLSID& clsid) {
  // The default value of the class's InprocServer32 key is the module's path, and the dialog
  // library named kDialogLibraryName is loaded from that module's folder. For example,
  // "/opt/p/lib/libPendrel02.so" gives "/opt/p/lib/" followed by that name.
  auto key = registry::Key::open(registry::Root::ClassesRoot, "CLSID\\" + guidToString(clsid) + "\\InprocServer32");
  auto module = key ? key->value("") : std::nullopt;
  if (!module || !module->isText()) throw std::runtime_error("the class is not registered; run pendrel regsvr first");
  std::string folder = module->text();
  // A path without a slash gives npos + 1 = 0, so the folder is empty and only the library name is
  // used.
  folder = folder.substr(0, folder.rfind('/') + 1);
  return gui::loadDialogLibrary({folder + gui::kDialogLibraryName});
}

// CDSupport's dialogs: the about box of the registered module, and the find-file test dialog.
int showCDSupportDialog(const std::string& which, const std::string& png) {
  // The object is created first, so a module that is not registered or cannot load fails with the
  // creation status. Without a PNG, the object's own About or TestDlg1 is shown. With a PNG, the
  // dialog library beside the module draws the dialog into the file.
  ComPtr<ICDSupport> support;
  HRESULT hr = CoCreateInstance(CLSID_CDSupport, nullptr, CLSCTX_INPROC_SERVER, IID_ICDSupport, support.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.CDSupport: " + statusName(hr));
  if (png.empty()) {
    // The about box of the host program (this tool), as a host's About(0, 0, "") shows it.
    checkStatus(which == "about" ? support->About(0, 0, nullptr) : support->TestDlg1(0, 1));
    return 0;
  }
  // This is set before anything draws, and only when there is no display. Qt then uses its
  // offscreen platform, which renders without a screen.
  if (!ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const gui::DialogTable& library = dialogLibraryFor(CLSID_CDSupport);
  std::string error;
  bool done = false;
  if (which == "about") {
    // The module's own about box, with the information a host could add.
    auto module = registry::Key::open(registry::Root::ClassesRoot,
                                      "CLSID\\" + guidToString(CLSID_CDSupport) + "\\InprocServer32")
                      ->value("");
    // The version facts are read from the module that the class key names, through its module
    // handle. The object created above has already loaded that module.
    const support::RVersionInformation v =
        support::TVersionInformation::GetVersionInformation(PendrelGetModuleHandle(module->text().c_str()));
    dialogs::AboutFacts facts;
    facts.userName = support::TVersionInformation::GetUserName();
    support::TVersionInformation::GetInstalledProducts(facts.installedProducts, true);
    facts.extraLines = {"Licensed to: Example plant, site A", "TrainingURL=https://example.org/training"};
    const gui::AboutContent content = dialogs::aboutContent(v, facts);
    // On failure, the library fills in error, which is raised below.
    done = library.renderAboutBox(&content, png.c_str(), &error);
  } else {
    ComPtr<IFindFile> finder;
    hr = CoCreateInstance(CLSID_FindFile, nullptr, CLSCTX_INPROC_SERVER, IID_IFindFile, finder.putVoid());
    if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.FindFile: " + statusName(hr));
    std::vector<std::string> tokens;
    // The folder tokens come in the ANSI encoding and are converted to UTF-8 before they are
    // handed to the renderer.
    util::GetFolderTokens(tokens);
    for (std::string& token : tokens) token = text::ansiToUtf8(token);
    done = library.renderFindFileTest(finder.get(), &tokens, png.c_str(), &error);
  }
  if (!done) throw std::runtime_error(error);
  // On success, the path of the PNG is the only thing printed.
  std::printf("%s\n", png.c_str());
  return 0;
}

// The companion's splash for the registered module, with a status line, drawn into a PNG file.
int renderCompanionSplash(const std::string& png) {
  // The companion library is opened by its registered path, and its splash function is looked up
  // by name. The version facts come from the CDSupport module, so both classes must be registered.
  // The render function returns nonzero on failure and writes its message into the buffer it is
  // given.
  auto key = registry::Key::open(registry::Root::ClassesRoot,
                                 "CLSID\\" + guidToString(dialogs::CLSID_DesktopCompanion) + "\\InprocServer32");
  auto companion = key ? key->value("") : std::nullopt;
  if (!companion || !companion->isText())
    throw std::runtime_error("no desktop companion is registered; run pendrel regsvr on libPendrelDesktop.so first");
  void* handle = ::dlopen(companion->text().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(std::string("cannot load the desktop companion: ") + ::dlerror());
  using Render = int (*)(const char*, const char*, int, int, const char*, const char*, char*, size_t);
  auto render = reinterpret_cast<Render>(::dlsym(handle, "PendrelDesktopRenderSplash"));
  if (!render) throw std::runtime_error("the desktop companion cannot draw its splash");
  auto module = registry::Key::open(registry::Root::ClassesRoot,
                                    "CLSID\\" + guidToString(CLSID_CDSupport) + "\\InprocServer32");
  auto modulePath = module ? module->value("") : std::nullopt;
  if (!modulePath || !modulePath->isText()) throw std::runtime_error("the class is not registered; run pendrel regsvr first");
  ComPtr<ICDSupport> support;  // loads the module, so it has a handle
  HRESULT hr = CoCreateInstance(CLSID_CDSupport, nullptr, CLSCTX_INPROC_SERVER, IID_ICDSupport, support.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.CDSupport: " + statusName(hr));
  const support::RVersionInformation v =
      support::TVersionInformation::GetVersionInformation(PendrelGetModuleHandle(modulePath->text().c_str()));
  // A numeric version prints as "Version major.minor", with a negative minor shown as 0: major 7
  // with minor -1 gives "Version 7.0". Otherwise the version's text is used as it is.
  const dialogs::SplashVersion version = dialogs::splashVersion(v.ProductVersion, v.ShortVersion);
  const dialogs::CopyrightYears years =
      dialogs::splashCopyrightYears(v.LegalCopyright, dialogs::yearOf(v.FileDate));
  // The title is the product name, "(TM) " and the internal name, converted from ANSI to UTF-8.
  const std::string title = text::ansiToUtf8(v.ProductName + "(TM) " + v.InternalName);
  const std::string versionText =
      version.numeric ? "Version " + std::to_string(version.major) + "." + std::to_string(std::max(version.minor, 0))
                      : "Version " + text::ansiToUtf8(version.text);
  if (!ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The buffer is zeroed, so a failure that writes no message raises an empty text. Its size is
  // passed so that the renderer stays within it.
  char error[512] = {};
  if (render(title.c_str(), versionText.c_str(), years.first, years.last, "Loading settings...", png.c_str(), error,
             sizeof error) != 0)
    throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

// The library is the one beside the ToolLink class's module. The option already limits size to 1
// through 1024.
int renderLinkIcons(int size, const std::string& png) {
  if (!ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string error;
  if (!dialogLibraryFor(CLSID_ToolLink).renderLinkIcons(size, png.c_str(), &error)) throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

// stat follows links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& utf8Path) {
  struct stat st {};
  return ::stat(utf8Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Raises when none of the catalogue's files is where the object will look for it: a name with
// folders through the file finder, a plain name in the four standard folders (an empty
// catalogue would show no dialog and say nothing).
void requireCatalogue(const std::string& catalogue) {
  // A name containing "/" or "\" is looked up through the file finder with ffExists; an empty
  // result means it does not exist. A plain name is searched for in each of the standard settings
  // lists instead.
  if (catalogue.find_first_of("\\/") != std::string::npos) {
    ComPtr<IFindFile> finder;
    HRESULT hr = CoCreateInstance(CLSID_FindFile, nullptr, CLSCTX_INPROC_SERVER, IID_IFindFile, finder.putVoid());
    if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.FindFile: " + statusName(hr));
    Bstr found;
    checkStatus(finder->List(Bstr(text::fromUtf8(catalogue)).get(), ffExists, found.put()));
    if (found.view().empty()) throw std::runtime_error("the catalogue " + catalogue + " does not exist");
    return;
  }
  std::string places;
  for (const std::string& list : standardSettingsFiles(text::utf8ToAnsi(catalogue))) {
    std::size_t start = 0;
    // Each list is split at "|", so "a|b" gives "a" and then "b". After the last piece, more is
    // false and the loop ends.
    for (bool more = true; more;) {
      const std::size_t bar = list.find('|', start);
      more = bar != std::string::npos;
      const std::string file = text::ansiToUtf8(list.substr(start, more ? bar - start : std::string::npos));
      start = bar + 1;
      // The first existing regular file is enough. Otherwise every place looked is kept, in order,
      // for the message.
      if (isRegularFile(file)) return;
      places += (places.empty() ? "" : ", ") + file;
    }
  }
  throw std::runtime_error("the catalogue " + catalogue + " was not found (looked for " + places + ")");
}

int showLinkSelect(const std::string& catalogue, const std::string& topic, const std::string& filter,
                   const std::string& png) {
  // The catalogue is checked before the object is created, so a missing file is reported instead
  // of an empty dialog.
  requireCatalogue(catalogue);
  if (!png.empty() && !ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ComPtr<IToolLink> link;
  HRESULT hr = CoCreateInstance(CLSID_ToolLink, nullptr, CLSCTX_INPROC_SERVER, IID_IToolLink, link.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.ToolLink: " + statusName(hr));
  // The file name, and the topic when one is given, are set before the dialog is selected or
  // rendered. The filter is used only in a picture.
  checkStatus(link->put_FileName(Bstr(text::fromUtf8(catalogue)).get()));
  if (!topic.empty()) checkStatus(link->put_TopicName(Bstr(text::fromUtf8(topic)).get()));
  if (png.empty()) {
    checkStatus(link->Select(0));
    return 0;
  }
  std::string error;
  if (!dialogLibraryFor(CLSID_ToolLink).renderLinkSelect(link.get(), filter.c_str(), png.c_str(), &error))
    throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

// Without a PNG, the object's CustomiseDialog is shown. With a PNG, the dialog library beside the
// TovrinLink module draws the options dialog for this object.
int showTovrinOptions(const std::string& png) {
  ComPtr<ITovrinLink> link;
  HRESULT hr = CoCreateInstance(CLSID_TovrinLink, nullptr, CLSCTX_INPROC_SERVER, IID_ITovrinLink, link.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.TovrinLink: " + statusName(hr));
  if (png.empty()) {
    checkStatus(link->CustomiseDialog(0));
    return 0;
  }
  // A picture needs no screen: without a display Qt draws off the screen.
  if (!ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string error;
  if (!dialogLibraryFor(CLSID_TovrinLink).renderTovrinOptions(link.get(), png.c_str(), &error))
    throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

}  // namespace

Command addShowCommand(CLI::App& tool) {
  struct Options {
    std::string png, catalogue, topic, filter;
    // The icon size defaults to 16 pixels, as the option's help states.
    int size = 16;
  };
  auto o = std::make_shared<Options>();
  CLI::App* show = tool.add_subcommand("show", "Shows a dialog of the registered module, or renders it to a PNG "
                                               "file (no display needed).");
  // Exactly one dialog subcommand must be given.
  show->require_subcommand(1);
  setUsage(show,
           "usage: pendrel show tovrin-options|about|findfile-test [--png FILE]\n"
           "       pendrel show link-select CATALOGUE [--topic TOPIC] [--filter TEXT] [--png FILE]\n"
           "       pendrel show link-icons [--size PIXELS] --png FILE\n"
           "       pendrel show splash --png FILE");
  auto pngOption = [&](CLI::App* app, bool required) {
    auto* png = app->add_option("--png", o->png, "render the dialog into this PNG file instead of showing it")
                    ->type_name("FILE");
    // link-icons and splash only draw pictures, so their --png option is required.
    if (required) png->required();
  };
  CLI::App* tovrin = show->add_subcommand("tovrin-options", "The Tovrin Manual options dialog.");
  setUsage(tovrin, "usage: pendrel show tovrin-options [--png FILE]");
  pngOption(tovrin, false);
  CLI::App* about = show->add_subcommand("about", "The about box (of this tool as host; a picture shows the module's).");
  setUsage(about, "usage: pendrel show about [--png FILE]");
  pngOption(about, false);
  CLI::App* findFile = show->add_subcommand("findfile-test", "The find-file test dialog.");
  setUsage(findFile, "usage: pendrel show findfile-test [--png FILE]");
  pngOption(findFile, false);
  CLI::App* select = show->add_subcommand("link-select", "The link selection dialog of a tool-link catalogue.");
  setUsage(select, "usage: pendrel show link-select CATALOGUE [--topic TOPIC] [--filter TEXT] [--png FILE]");
  select->add_option("CATALOGUE", o->catalogue, "the catalogue's file")->required();
  select->add_option("--topic", o->topic, "the topic that chooses the catalogue's sections")->type_name("TOPIC");
  select->add_option("--filter", o->filter, "the filter text typed into a picture's dialog")->type_name("TEXT");
  pngOption(select, false);
  CLI::App* icons = show->add_subcommand("link-icons", "The catalogue icons, drawn into a PNG file.");
  setUsage(icons, "usage: pendrel show link-icons [--size PIXELS] --png FILE");
  // CLI::Range rejects sizes outside 1 through 1024 before run starts.
  icons->add_option("--size", o->size, "the icons' size (16)")->type_name("PIXELS")->check(CLI::Range(1, 1024));
  pngOption(icons, true);
  CLI::App* splash = show->add_subcommand("splash", "The desktop companion's splash, drawn into a PNG file.");
  setUsage(splash, "usage: pendrel show splash --png FILE");
  pngOption(splash, true);

  auto run = [o, tovrin, about, select, icons, splash]() -> int {
    if (tovrin->parsed()) return showTovrinOptions(o->png);
    if (select->parsed()) return showLinkSelect(o->catalogue, o->topic, o->filter, o->png);
    if (icons->parsed()) return renderLinkIcons(o->size, o->png);
    if (splash->parsed()) return renderCompanionSplash(o->png);
    // Exactly one subcommand ran, so when none of the four above did, it was about or
    // findfile-test.
    return showCDSupportDialog(about->parsed() ? "about" : "findfile-test", o->png);
  };
  return {show, run};
}

}  // namespace pendrel::tool
