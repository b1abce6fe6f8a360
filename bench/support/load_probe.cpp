// The process the cold-start benchmark starts: it loads the shared library named as its argument
// (RTLD_NOW, as a host does) and exits, so its whole life is what loading that library costs.
// Linked against nothing but the C library.
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) return 0;  // the probe alone: a process that loads nothing
  if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  return 0;
}
