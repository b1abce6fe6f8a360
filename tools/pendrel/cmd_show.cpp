// pendrel show: shows one of the library's dialogs, or renders it to a PNG file so people can
// look at it without a screen. The dialog works on a real object of the registered module.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "arguments.h"
#include "dialogs/about_content.h"
#include "dialogs/desktop_companion.h"
#include "dialogs/dialog_table.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/message_box.h"
#include "pendrel/modules.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"
#include "support/version_information.h"
#include "util/folder_tokens.h"

namespace pendrel::tool {
namespace {

constexpr const char* kShowUsage =
    "usage: pendrel show tovrin-options|about|findfile-test [--png FILE]\n"
    "       pendrel show splash --png FILE\n"
    "       pendrel show link-select CATALOGUE [--topic TOPIC] [--filter TEXT] [--png FILE]\n"
    "       pendrel show link-icons [--size PIXELS] --png FILE\n";

// The dialog library is installed beside the module that the class is registered with.
const dialogs::DialogTable& dialogLibraryFor(const CLSID& clsid) {
  auto key = registry::Key::open(registry::Root::ClassesRoot, "CLSID\\" + guidToString(clsid) + "\\InprocServer32");
  auto module = key ? key->value("") : std::nullopt;
  if (!module || !module->isText()) throw std::runtime_error("the class is not registered; run pendrel regsvr first");
  std::string folder = module->text();
  folder = folder.substr(0, folder.rfind('/') + 1);
  void* handle = ::dlopen((folder + dialogs::kDialogLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) throw std::runtime_error(std::string("cannot load the dialog library: ") + ::dlerror());
  auto entry = reinterpret_cast<dialogs::DialogTableFunction>(::dlsym(handle, dialogs::kDialogTableSymbol));
  const dialogs::DialogTable* table = entry ? entry() : nullptr;
  if (!table || table->version != dialogs::kDialogTableVersion)
    throw std::runtime_error("the dialog library does not match this tool");
  return *table;
}

// CDSupport's dialogs: the about box of the registered module, and the find-file test dialog.
int showCDSupportDialog(const std::string& which, const std::string& png) {
  ComPtr<ICDSupport> support;
  HRESULT hr = CoCreateInstance(CLSID_CDSupport, nullptr, CLSCTX_INPROC_SERVER, IID_ICDSupport, support.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.CDSupport: " + statusName(hr));
  if (png.empty()) {
    // The about box of the host program (this tool), as a host's About(0, 0, "") shows it.
    checkStatus(which == "about" ? support->About(0, 0, nullptr) : support->TestDlg1(0, 1));
    return 0;
  }
  if (!ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const dialogs::DialogTable& library = dialogLibraryFor(CLSID_CDSupport);
  std::string error;
  bool done = false;
  if (which == "about") {
    // The module's own about box, with the information a host could add.
    auto module = registry::Key::open(registry::Root::ClassesRoot,
                                      "CLSID\\" + guidToString(CLSID_CDSupport) + "\\InprocServer32")
                      ->value("");
    const support::RVersionInformation v =
        support::TVersionInformation::GetVersionInformation(PendrelGetModuleHandle(module->text().c_str()));
    dialogs::AboutFacts facts;
    facts.userName = support::TVersionInformation::GetUserName();
    support::TVersionInformation::GetInstalledProducts(facts.installedProducts, true);
    facts.extraLines = {"Licensed to: Example plant, site A", "TrainingURL=https://example.org/training"};
    const dialogs::AboutContent content = dialogs::aboutContent(v, facts);
    done = library.renderAboutBox(&content, png.c_str(), &error);
  } else {
    ComPtr<IFindFile> finder;
    hr = CoCreateInstance(CLSID_FindFile, nullptr, CLSCTX_INPROC_SERVER, IID_IFindFile, finder.putVoid());
    if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.FindFile: " + statusName(hr));
    std::vector<std::string> tokens;
    util::GetFolderTokens(tokens);
    for (std::string& token : tokens) token = text::ansiToUtf8(token);
    done = library.renderFindFileTest(finder.get(), &tokens, png.c_str(), &error);
  }
  if (!done) throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

// The companion's splash for the registered module, with a status line, drawn into a PNG file.
int renderCompanionSplash(const std::string& png) {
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
  const dialogs::SplashVersion version = dialogs::splashVersion(v.ProductVersion, v.ShortVersion);
  const dialogs::CopyrightYears years =
      dialogs::splashCopyrightYears(v.LegalCopyright, dialogs::yearOf(v.FileDate));
  const std::string title = text::ansiToUtf8(v.ProductName + "(TM) " + v.InternalName);
  const std::string versionText =
      version.numeric ? "Version " + std::to_string(version.major) + "." + std::to_string(std::max(version.minor, 0))
                      : "Version " + text::ansiToUtf8(version.text);
  if (!ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char error[512] = {};
  if (render(title.c_str(), versionText.c_str(), years.first, years.last, "Loading settings...", png.c_str(), error,
             sizeof error) != 0)
    throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

}  // namespace

namespace {

// The options after the dialog's name: "--name value" pairs; false for anything else.
bool readOptions(const std::vector<std::string>& args, std::size_t from, std::map<std::string, std::string>& out) {
  for (std::size_t i = from; i < args.size(); i += 2) {
    if (i + 1 >= args.size() || !out.count(args[i])) return false;
    out[args[i]] = args[i + 1];
  }
  return true;
}

int showLinks(const std::vector<std::string>& args) {
  std::map<std::string, std::string> options{{"--topic", ""}, {"--filter", ""}, {"--png", ""}, {"--size", "16"}};
  const bool select = args[0] == "link-select";
  if ((select && args.size() < 2) || !readOptions(args, select ? 2 : 1, options) ||
      (!select && options["--png"].empty())) {
    std::fputs(kShowUsage, stderr);
    return 2;
  }
  const std::string png = options["--png"];
  if (!png.empty() && !ui::displayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string error;
  if (!select) {
    if (!dialogLibraryFor(CLSID_ToolLink).renderLinkIcons(std::atoi(options["--size"].c_str()), png.c_str(), &error))
      throw std::runtime_error(error);
    std::printf("%s\n", png.c_str());
    return 0;
  }
  ComPtr<IToolLink> link;
  HRESULT hr = CoCreateInstance(CLSID_ToolLink, nullptr, CLSCTX_INPROC_SERVER, IID_IToolLink, link.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create OruPendrel.ToolLink: " + statusName(hr));
  checkStatus(link->put_FileName(Bstr(text::fromUtf8(args[1])).get()));
  if (!options["--topic"].empty()) checkStatus(link->put_TopicName(Bstr(text::fromUtf8(options["--topic"])).get()));
  if (png.empty()) {
    checkStatus(link->Select(0));
    return 0;
  }
  if (!dialogLibraryFor(CLSID_ToolLink).renderLinkSelect(link.get(), options["--filter"].c_str(), png.c_str(), &error))
    throw std::runtime_error(error);
  std::printf("%s\n", png.c_str());
  return 0;
}

}  // namespace

int runShow(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "link-select" || args[0] == "link-icons")) return showLinks(args);
  std::string png;
  if (args.size() == 3 && args[1] == "--png") png = args[2];
  if (args.size() == 3 && args[0] == "splash" && !png.empty()) return renderCompanionSplash(png);
  if (!args.empty() && (args[0] == "about" || args[0] == "findfile-test") && (args.size() == 1 || !png.empty()))
    return showCDSupportDialog(args[0], png);
  if (args.empty() || args[0] != "tovrin-options" || (args.size() != 1 && png.empty())) {
    std::fputs(kShowUsage, stderr);
    return 2;
  }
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

}  // namespace pendrel::tool
