// A registry client for the access tests, run as another user or beside a lock holder:
//   registry_reader read KEY      prints the default text of HKEY_CLASSES_ROOT\KEY
//   registry_reader write KEY T   stores T as that text on the machine's side
//   registry_reader clsid PROGID  prints the class identifier CLSIDFromProgID finds, or on a
//                                 failure its status and the error record it left
// Exit status 0 on success, 1 with the error's text, 3 when the key or value is missing.
#include <cstdio>
#include <cstring>
#include <string>

#include "pendrel/com_util.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

int main(int argc, char** argv) {
  using namespace pendrel::registry;
  if (argc < 3) return 2;
  try {
    if (std::strcmp(argv[1], "clsid") == 0) {
      CLSID clsid{};
      const HRESULT hr = CLSIDFromProgID(pendrel::text::fromUtf8(argv[2]).c_str(), &clsid);
      if (SUCCEEDED(hr)) {
        std::printf("%s\n", pendrel::guidToString(clsid).c_str());
        return 0;
      }
      pendrel::ComPtr<IErrorInfo> record;
      pendrel::Bstr description;
      if (GetErrorInfo(0, record.put()) == S_OK) record->GetDescription(description.put());
      std::printf("0x%08X %s\n", static_cast<unsigned>(hr), pendrel::text::toUtf8(description.view()).c_str());
      return 1;
    }
    if (std::strcmp(argv[1], "write") == 0 && argc == 4) {
      Key::create(Root::LocalMachine, std::string("Software\\Classes\\") + argv[2]).setValue("", Value::string(argv[3]));
      return 0;
    }
    auto key = Key::open(Root::ClassesRoot, argv[2]);
    auto value = key ? key->value("") : std::nullopt;
    if (!value) return 3;
    std::printf("%s\n", value->text().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
}
