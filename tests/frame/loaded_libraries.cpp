// Loads the library named as its argument, as a host does, and prints the file name of every
// shared object then in the process, one a line.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 || !::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    std::fprintf(stderr, "cannot load: %s\n", argc == 2 ? ::dlerror() : "no library named");
    return 1;
  }
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const char* slash = std::strrchr(info->dlpi_name, '/');
        if (*info->dlpi_name) std::printf("%s\n", slash ? slash + 1 : info->dlpi_name);
        return 0;
      },
      nullptr);
  return 0;
}
