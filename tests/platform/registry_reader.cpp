// A registry client for the access tests, run as another user or beside a lock holder:
//   registry_reader read KEY      prints the default text of HKEY_CLASSES_ROOT\KEY
//   registry_reader write KEY T   stores T as that text on the machine's side
// Exit status 0 on success, 1 with the error's text, 3 when the key or value is missing.
#include <cstdio>
#include <cstring>
#include <string>

#include "pendrel/registry.h"

int main(int argc, char** argv) {
  using namespace pendrel::registry;
  if (argc < 3) return 2;
  try {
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
