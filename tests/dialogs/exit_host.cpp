// A host program for the exit tests on a real X server. It shows CDSupport's about box (whose
// System Info button brings up a message box when no such program is on PATH) and the open
// dialog, prints what each call answered, and ends by returning from main like any program, so
// whatever the dialogs left behind is torn down by exit(). The test presses the keys.
// Usage: exit_host [--qt-app] [--unload] FILE
//   --qt-app  the host makes its own QApplication first, as a Qt program would
//   --unload  afterwards the host lets go of every object and has the runtime unload the module
//   FILE      the open dialog's default file name
// Exit status 0 when every call succeeded (and the module went, with --unload).
#include <link.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"
#include "pendrel/text.h"

namespace {

bool moduleLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("/libPendrel02.so")) *static_cast<bool*>(out) = true;
        return 0;
      },
      &found);
  return found;
}

bool check(const char* what, HRESULT hr) {
  std::printf("%s 0x%08x\n", what, static_cast<unsigned>(hr));
  return hr == S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  bool qtApp = false, unload = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--qt-app") == 0)
      qtApp = true;
    else if (std::strcmp(argv[i], "--unload") == 0)
      unload = true;
    else
      file = argv[i];
  }
  if (!file) {
    std::fputs("usage: exit_host [--qt-app] [--unload] FILE\n", stderr);
    return 2;
  }
  std::unique_ptr<QApplication> app;
  if (qtApp) app = std::make_unique<QApplication>(argc, argv);

  bool ok = true;
  {
    pendrel::ComPtr<ICDSupport> support;
    if (!check("CoCreateInstance",
               CoCreateInstance(CLSID_CDSupport, nullptr, CLSCTX_INPROC_SERVER, IID_ICDSupport, support.putVoid())))
      return 1;
    ok = check("About", support->About(0, 0, nullptr)) && ok;
    const pendrel::Bstr title(u"Open a data file"), name(pendrel::text::fromUtf8(file)),
        filter(u"Data files (*.dat)|*.dat");
    pendrel::Bstr chosen;
    ok = check("Open", support->Open(0, title.get(), name.get(), filter.get(), chosen.put())) && ok;
    std::printf("chosen: %s\n", pendrel::text::toUtf8(chosen.view()).c_str());
  }
  if (unload) {
    // The first look finds the module idle, the second lets it go.
    CoFreeUnusedLibrariesEx(0, 0);
    CoFreeUnusedLibrariesEx(0, 0);
    const bool gone = !moduleLoaded();
    std::puts(gone ? "module unloaded" : "module still loaded");
    ok = gone && ok;
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}
