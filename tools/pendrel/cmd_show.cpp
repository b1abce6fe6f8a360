// pendrel show: shows one of the library's dialogs, or renders it to a PNG file so people can
// look at it without a screen. The dialog works on a real object of the registered module.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "arguments.h"
#include "dialogs/dialog_table.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/message_box.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace pendrel::tool {
namespace {

constexpr const char* kShowUsage = "usage: pendrel show tovrin-options [--png FILE]\n";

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

int runShow(const std::vector<std::string>& args) {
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
