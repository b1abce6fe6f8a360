// A registry writer for the crash test: writes keys in a loop and reports each write on
// standard output only after it has returned success.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pendrel/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string id = argv[1];
  const long count = std::atol(argv[2]);  // 0 = until killed
  using namespace pendrel::registry;
  for (long k = 0; count == 0 || k < count; ++k) {
    Key key = Key::create(Root::CurrentUser, "Crash\\W" + id + "\\K" + std::to_string(k));
    key.setValue("v", Value::dword(static_cast<uint32_t>(k)));
    key.setValue("pad", Value::binary(std::vector<uint8_t>(512, static_cast<uint8_t>(k))));
    std::printf("%ld\n", k);
    std::fflush(stdout);
  }
  return 0;
}
