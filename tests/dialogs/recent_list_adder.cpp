// Adds documents to the desktop's recent list through the desktop companion that the registry
// of its environment names (the starting test's sandbox), one call per document:
//   recent_list_adder FOLDER PREFIX COUNT     adds FOLDER/PREFIX0.txt ... FOLDER/PREFIX<COUNT-1>.txt
// Exit status 0 when every call succeeded; otherwise 1, with the failing call's status.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/desktop_companion.h"
#include "pendrel/com_util.h"
#include "pendrel/text.h"

int main(int argc, char** argv) {
  using namespace pendrel;
  if (argc != 4) return 2;
  const std::string folder = argv[1], prefix = argv[2];
  const int count = std::atoi(argv[3]);
  int failures = 0;
  {
    ComPtr<dialogs::IDesktopCompanion> companion;
    HRESULT hr = CoCreateInstance(dialogs::CLSID_DesktopCompanion, nullptr, CLSCTX_INPROC_SERVER,
                                  dialogs::IID_IDesktopCompanion, companion.putVoid());
    if (FAILED(hr)) {
      std::fprintf(stderr, "cannot create the desktop companion: 0x%08X\n", static_cast<unsigned>(hr));
      return 1;
    }
    const Bstr program(u"/usr/bin/recent-list-adder");
    for (int i = 0; i < count; ++i) {
      const Bstr document(text::fromUtf8(folder + "/" + prefix + std::to_string(i) + ".txt"));
      hr = companion->AddRecentDoc(document.get(), program.get());
      if (FAILED(hr)) {
        std::fprintf(stderr, "adding %s%d failed: 0x%08X\n", prefix.c_str(), i, static_cast<unsigned>(hr));
        ++failures;
      }
    }
  }
  return failures ? 1 : 0;
}
