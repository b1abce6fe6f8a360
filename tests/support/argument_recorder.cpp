// A program for the launch tests: writes its arguments, one per line, to the file named by
// PENDREL_RECORD (written under another name first, so a reader never sees half a file).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("PENDREL_RECORD");
  if (!target) return 2;
  std::string temp = std::string(target) + ".part";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return 3;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return std::rename(temp.c_str(), target) == 0 ? 0 : 4;
}
