/*
 * Gives each shared object a small numeric handle and maps handles back to paths. 0 always stands
 * for the host program; other objects are numbered from 1, by resolved path, in the order they are
 * first seen. gMutex guards the path table. readVersionNote, apart from that, reads a package note
 * from a 64-bit ELF file and returns its JSON fields as strings.
 */
#include "pendrel/modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace pendrel {
namespace {

std::mutex gMutex;
// Entries are never removed, so the size plus one is always an unused handle.
std::map<std::string, uint32_t> gHandles;  // path -> handle, from 1 up

std::string realPath(const char* path) {
  char buf[PATH_MAX];
  // Falls back to the path as given when it cannot be resolved.
  return ::realpath(path, buf) ? std::string(buf) : std::string(path);
}

std::string hostProgram() { return realPath("/proc/self/exe"); }

uint32_t handleForPath(const std::string& path) {
  // Checked before the table so that the host program never gets a numbered handle.
  if (path == hostProgram()) return 0;
  std::lock_guard lock(gMutex);
  auto it = gHandles.find(path);
  if (it != gHandles.end()) return it->second;
  uint32_t next = static_cast<uint32_t>(gHandles.size()) + 1;
  gHandles.emplace(path, next);
  return next;
}

// A JSON object of string (or number) values; anything else gives what was read so far.
std::map<std::string, std::string> parseJsonObject(const std::string& s) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
  };
  auto string = [&](std::string& into) -> bool {
    if (i >= s.size() || s[i] != '"') return false;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        into += s[i];
        continue;
      }
      if (++i >= s.size()) return false;
      switch (s[i]) {
        case 'n': into += '\n'; break;
        case 't': into += '\t'; break;
        case 'u': {
          if (i + 4 >= s.size()) return false;
          unsigned cp = static_cast<unsigned>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
          i += 4;
          if (cp < 0x80) {
            into += static_cast<char>(cp);
          } else if (cp < 0x800) {
            into += static_cast<char>(0xC0 | (cp >> 6));
            into += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            into += static_cast<char>(0xE0 | (cp >> 12));
            into += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            into += static_cast<char>(0x80 | (cp & 0x3F));
          }
          break;
        }
        default: into += s[i]; break;
      }
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  };
  skip();
  if (i >= s.size() || s[i++] != '{') return out;
  for (;;) {
    skip();
    std::string key, value;
    if (!string(key)) return out;
    skip();
    if (i >= s.size() || s[i++] != ':') return out;
    skip();
    // Values that are not strings are taken raw, up to the next comma or closing brace.
    if (i < s.size() && s[i] == '"') {
      if (!string(value)) return out;
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '}') value += s[i++];
    }
    // A repeated key keeps its last value.
    out[key] = value;
    skip();
    if (i < s.size() && s[i] == ',') {
      ++i;
      continue;
    }
    return out;
  }
}

}  // namespace

uint32_t moduleHandleOf(const void* address) {
  Dl_info info{};
  // dladdr names the object that holds the address; an unknown address gives 0, the same as the
  // host.
  if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return 0;
  return handleForPath(realPath(info.dli_fname));
}

std::optional<std::string> moduleFileName(uint32_t handle) {
  if (handle == 0) return hostProgram();
  std::lock_guard lock(gMutex);
  // A linear search, because the table is keyed by path.
  for (const auto& [path, h] : gHandles)
    if (h == handle) return path;
  return std::nullopt;
}

// Reads the section headers, finds the sections named .note.package and returns the fields of the
// first note owned by FDO with the tested type. Any malformed or missing piece gives an empty map.
std::map<std::string, std::string> readVersionNote(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr eh{};
  if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
      eh.e_shnum > 4096 || eh.e_shstrndx >= eh.e_shnum)
    return {};
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  in.seekg(static_cast<std::streamoff>(eh.e_shoff));
  if (!in.read(reinterpret_cast<char*>(sections.data()), static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr))))
    return {};
  auto readBytes = [&](uint64_t offset, uint64_t size) {
    std::string bytes;
    if (size > (1u << 20)) return bytes;  // no note or name table is that large
    bytes.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) bytes.clear();
    return bytes;
  };
  // The section-name table. Section names are offsets into it, and each is checked against its
  // size before use.
  const std::string names = readBytes(sections[eh.e_shstrndx].sh_offset, sections[eh.e_shstrndx].sh_size);
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_name >= names.size() || std::strcmp(names.c_str() + sh.sh_name, ".note.package") != 0) continue;
    const std::string notes = readBytes(sh.sh_offset, sh.sh_size);
    for (std::size_t p = 0; p + 12 <= notes.size();) {
      uint32_t namesz, descsz, type;
      std::memcpy(&namesz, notes.data() + p, 4);
      std::memcpy(&descsz, notes.data() + p + 4, 4);
      std::memcpy(&type, notes.data() + p + 8, 4);
      // Each note is a 12-byte header followed by its name and descriptor, each padded to a
      // multiple of 4. A 4-byte name therefore puts the descriptor 16 bytes past the header's
      // start.
      const std::size_t nameAt = p + 12, descAt = nameAt + ((namesz + 3) & ~3u);
      if (descAt + descsz > notes.size()) break;
      if (namesz == 4 && std::memcmp(notes.data() + nameAt, "FDO", 4) == 0 && type == 0xcafe1a7e)
        return parseJsonObject(std::string(notes.data() + descAt, strnlen(notes.data() + descAt, descsz)));
      p = descAt + ((descsz + 3) & ~3u);
    }
  }
  return {};
}

}  // namespace pendrel

extern "C" uint32_t PendrelGetModuleHandle(const char* path) {
  if (!path) return 0;
  // RTLD_NOLOAD finds only objects that are already loaded, so nothing is loaded here; dlclose
  // drops the reference this lookup took.
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return 0xFFFFFFFFu;
  ::dlclose(handle);
  // The host program's own path maps to 0.
  return pendrel::moduleFileName(0) == pendrel::realPath(path) ? 0 : pendrel::handleForPath(pendrel::realPath(path));
}
