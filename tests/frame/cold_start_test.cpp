// The module and the runtime link only what every host needs. The HTTP client, the desktop's
// launcher (GIO), ICU and the dialog library (Qt) are opened by the members that use them, on
// first use; pugixml is linked in statically. A build change that links one of them again makes
// every process that loads the module pay for it, and fails here.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Libraries (by the start of their file names) that loading the module must not bring in.
constexpr std::array kOpenedOnUse = {"libcurl", "libssl", "libgssapi", "libldap", "libgio-", "libgobject-",
                                     "libglib-", "libicu", "libpugixml", "libQt", "libpendrel-dialogs"};

bool isOpenedOnUse(const std::string& name) {
  for (const char* prefix : kOpenedOnUse)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The DT_NEEDED entries of a 64-bit ELF shared object, read from its dynamic section.
std::vector<std::string> neededLibraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
  auto section = [&](std::size_t index) {
    Elf64_Shdr s{};
    std::memcpy(&s, bytes.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
    return s;
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynamic = section(i);
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr strings = section(dynamic.sh_link);
    for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry{};
      std::memcpy(&entry, bytes.data() + at, sizeof entry);
      if (entry.d_tag == DT_NEEDED) names.emplace_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
    }
  }
  return names;
}

// The shared objects in a fresh process that has loaded `library` and nothing else.
std::vector<std::string> loadedWith(const std::string& library) {
  const std::string command = std::string(LOADED_LIBRARIES) + " '" + library + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<std::string> names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) names.emplace_back(line, std::strcspn(line, "\n"));
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ColdStart, TheModuleAndTheRuntimeNeedNoLibraryThatIsOpenedOnUse) {
  const std::vector<std::string> module = neededLibraries(PENDREL_MODULE_PATH);
  const std::vector<std::string> runtime = neededLibraries(PENDREL_RUNTIME_PATH);
  ASSERT_TRUE(contains(module, "libpendrel-runtime.so.1")) << "the module's dynamic section was not read";
  ASSERT_TRUE(contains(runtime, "libsqlite3.so.0")) << "the runtime's dynamic section was not read";
  for (const auto* list : {&module, &runtime})
    for (const std::string& name : *list) EXPECT_FALSE(isOpenedOnUse(name)) << name << " is linked";
}

TEST(ColdStart, LoadingTheModuleBringsInNoneOfThem) {
  const std::vector<std::string> loaded = loadedWith(PENDREL_MODULE_PATH);
  ASSERT_TRUE(contains(loaded, "libsqlite3.so.0")) << "the process's libraries were not listed";
  for (const std::string& name : loaded) EXPECT_FALSE(isOpenedOnUse(name)) << name << " is loaded with the module";
}

}  // namespace
