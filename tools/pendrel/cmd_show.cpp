// pendrel show: shows one of the library's dialogs, or renders it to a PNG file so people can
// look at it without a screen. The dialog works on a real object of the registered module.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "arguments.h"
#include "dialogs/dialog_table.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/message_box.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace pendrel::tool {
namespace {

constexpr const char* kShowUsage =
    "usage: pendrel show tovrin-options [--png FILE]\n"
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
