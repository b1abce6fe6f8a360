// A program for the launch tests: writes its arguments, one per line, to the file named by
// PENDREL_RECORD (written under another name first, so a reader never sees half a file). With
// PENDREL_RECORD_STATE set it writes instead what it inherited: its open descriptors and its
// blocked and ignored signals.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

void writeState(FILE* out) {
  std::set<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.insert(std::atoi(e->d_name));
    closedir(dir);
  }
  fds.erase(fileno(out));
  std::fprintf(out, "fds above 2:");
  for (int fd : fds)
    if (fd > 2) std::fprintf(out, " %d", fd);
  std::fprintf(out, "\n");
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0) {
        std::string text = line;
        for (char& c : text)
          if (c == '\t') c = ' ';
        std::fputs(text.c_str(), out);
      }
    std::fclose(status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* target = std::getenv("PENDREL_RECORD");
  if (!target) return 2;
  std::string temp = std::string(target) + ".part";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return 3;
  if (std::getenv("PENDREL_RECORD_STATE")) {
    writeState(f);
  } else {
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  }
  std::fclose(f);
  return std::rename(temp.c_str(), target) == 0 ? 0 : 4;
}
