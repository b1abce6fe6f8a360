// pendrel reg: query, add, delete, export and import keys of the embedded registry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "arguments.h"
#include "pendrel/registry.h"

namespace pendrel::tool {
namespace {

using registry::Key;
using registry::Root;
using registry::Value;
using registry::ValueKind;

std::pair<Root, std::string> splitKey(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';  // "/" separates names like "\"
  std::size_t slash = text.find('\\');
  auto root = registry::rootFromName(text.substr(0, slash));
  if (!root) throw std::invalid_argument("'" + text + "' does not start with HKCU, HKLM or HKCR");
  return {*root, slash == std::string::npos ? "" : text.substr(slash + 1)};
}

const char* kindName(ValueKind k) {
  switch (k) {
    case ValueKind::String: return "REG_SZ";
    case ValueKind::ExpandString: return "REG_EXPAND_SZ";
    case ValueKind::Binary: return "REG_BINARY";
    case ValueKind::Dword: return "REG_DWORD";
    case ValueKind::MultiString: return "REG_MULTI_SZ";
    case ValueKind::Qword: return "REG_QWORD";
    default: return "REG_NONE";
  }
}

std::string dataText(const Value& v) {
  char buf[32];
  switch (v.kind) {
    case ValueKind::String:
    case ValueKind::ExpandString: return v.text();
    case ValueKind::Dword: std::snprintf(buf, sizeof buf, "0x%x", v.asDword()); return buf;
    case ValueKind::Qword: std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v.asQword())); return buf;
    case ValueKind::MultiString: {
      std::string out;
      for (const auto& t : v.texts()) out += (out.empty() ? "" : "\\0") + t;
      return out;
    }
    default: {
      std::string out;
      for (uint8_t b : v.data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
      }
      return out;
    }
  }
}

Value parseData(const std::string& type, const std::string& data) {
  auto number = [&](int bits) -> uint64_t {
    try {
      std::size_t used = 0;
      uint64_t v = std::stoull(data, &used, 0);
      if (used != data.size() || (bits == 32 && v > 0xFFFFFFFFull)) throw std::out_of_range("");
      return v;
    } catch (const std::logic_error&) {
      throw std::invalid_argument("'" + data + "' is not a valid " + type + " number");
    }
  };
  if (type == "REG_SZ") return Value::string(data);
  if (type == "REG_EXPAND_SZ") return Value::expandString(data);
  if (type == "REG_DWORD") return Value::dword(static_cast<uint32_t>(number(32)));
  if (type == "REG_QWORD") return Value::qword(number(64));
  if (type == "REG_MULTI_SZ") {
    std::vector<std::string> texts;
    std::size_t start = 0, pos;
    while ((pos = data.find("\\0", start)) != std::string::npos) {
      texts.push_back(data.substr(start, pos - start));
      start = pos + 2;
    }
    texts.push_back(data.substr(start));
    return Value::multiString(texts);
  }
  if (type == "REG_BINARY") {
    if (data.size() % 2) throw std::invalid_argument("binary data needs an even number of hexadecimal digits");
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      std::string pair = data.substr(i, 2);
      if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::invalid_argument("'" + data + "' is not hexadecimal");
      bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return Value::binary(bytes);
  }
  throw std::invalid_argument("unknown value type " + type);
}

struct Options {
  std::string key;
  std::optional<std::string> valueName;
  std::string type = "REG_SZ";
  std::string data;
  std::vector<std::string> rest;
  bool subtree = false;  // query /s
  bool force = false;    // delete -f
};

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "-v") o.valueName = next();
    else if (a == "--default") o.valueName = "";
    else if (a == "/s" || a == "-s" || a == "/S") o.subtree = true;
    else if (a == "-f" || a == "/f" || a == "/F") o.force = true;
    else if (a == "-t") o.type = next();
    else if (a == "-d") o.data = next();
    else if (o.key.empty()) o.key = a;
    else o.rest.push_back(a);
  }
  return o;
}

[[noreturn]] void cannotWrite(const std::string& file, int error) {
  throw std::runtime_error("cannot write " + file + ": " + std::strerror(error) + "; nothing was exported");
}

// Writes every byte or fails with the reason.
void writeAll(int fd, const std::string& text, const std::string& file) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) cannotWrite(file, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

// A file is replaced only by a complete export: the text goes to a new file beside it, which
// is flushed to the disk and then renamed over the old one. A target that is not a plain file
// (a device, a pipe) is written in place, and its errors are reported too.
void writeExport(const std::string& file, const std::string& text) {
  struct stat st {};
  const bool exists = ::stat(file.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(file + " is a folder");
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) cannotWrite(file, errno);
    try {
      writeAll(fd, text, file);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) cannotWrite(file, errno);
    return;
  }
  const auto slash = file.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ".pendrel-export-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) cannotWrite(file, errno);
  try {
    writeAll(fd, text, file);
    if (::fsync(fd) != 0) cannotWrite(file, errno);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : 0644);  // the new file is made private; give it the old one's mode
    int fdToClose = fd;
    fd = -1;
    if (::close(fdToClose) != 0) cannotWrite(file, errno);
    if (::rename(temp.c_str(), file.c_str()) != 0) cannotWrite(file, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

void printValue(const std::string& name, const Value& v) {
  std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), kindName(v.kind), dataText(v).c_str());
}

// query /s: each key of the subtree with its values, depth first, without recursion.
void printSubtree(Root root, const std::string& path, const std::string& shownKey) {
  std::vector<std::pair<std::string, std::string>> pending{{path, shownKey}};
  while (!pending.empty()) {
    auto [keyPath, shown] = pending.back();
    pending.pop_back();
    auto key = Key::open(root, keyPath);
    if (!key) continue;
    std::printf("%s\n", shown.c_str());
    for (const auto& [name, v] : key->values()) printValue(name, v);
    std::printf("\n");
    auto subs = key->subKeyNames();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
      pending.emplace_back(keyPath.empty() ? *it : keyPath + "\\" + *it, shown + "\\" + *it);
  }
}

// A key with subkeys goes only when the user says so; no answer (no terminal) is a no.
bool confirmTreeDelete(Root root, const std::string& path, const std::string& shownKey) {
  auto key = Key::open(root, path);
  if (!key) return true;  // reported as nothing to delete
  const auto subs = key->subKeyNames();
  if (subs.empty()) return true;
  std::fprintf(stderr, "Delete %s and its %zu subkey(s) with everything below them? (y/N) ", shownKey.c_str(),
               subs.size());
  std::fflush(stderr);
  char answer[16] = {};
  if (!std::fgets(answer, sizeof answer, stdin)) {
    std::fprintf(stderr, "\n");
    return false;
  }
  return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

int runReg(const std::vector<std::string>& args) {
  if (args.empty()) throw std::invalid_argument("usage: pendrel reg query|add|delete|export|import ...");
  const std::string& verb = args[0];
  Options o = parseOptions(args);

  if (verb == "import") {
    if (o.key.empty()) throw std::invalid_argument("usage: pendrel reg import FILE");
    struct stat st {};
    if (::stat(o.key.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw std::runtime_error(o.key + " is a folder, not a registry file");
    std::ifstream in(o.key, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + o.key);
    std::stringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + o.key);
    std::size_t n = registry::importKeys(buf.str());
    std::printf("imported %zu keys and values from %s\n", n, o.key.c_str());
    return 0;
  }
  if (o.key.empty()) throw std::invalid_argument("a key is needed");
  for (char& c : o.key)
    if (c == '/') c = '\\';  // shown as written with "\"
  auto [root, path] = splitKey(o.key);

  if (verb == "query") {
    auto key = Key::open(root, path);
    if (!key) {
      std::fprintf(stderr, "pendrel reg: the key %s does not exist\n", o.key.c_str());
      return 1;
    }
    if (o.valueName) {
      auto v = key->value(*o.valueName);
      if (!v) {
        std::fprintf(stderr, "pendrel reg: the key %s has no value '%s'\n", o.key.c_str(), o.valueName->c_str());
        return 1;
      }
      printValue(*o.valueName, *v);
      return 0;
    }
    if (o.subtree) {
      printSubtree(root, path, o.key);
      return 0;
    }
    std::printf("%s\n", o.key.c_str());
    for (const auto& [name, v] : key->values()) printValue(name, v);
    for (const auto& sub : key->subKeyNames()) std::printf("%s\\%s\n", o.key.c_str(), sub.c_str());
    return 0;
  }
  if (verb == "add") {
    Key key = Key::create(root, path);
    if (o.valueName) key.setValue(*o.valueName, parseData(o.type, o.data));
    std::printf("done\n");
    return 0;
  }
  if (verb == "delete") {
    bool found;
    if (o.valueName) {
      auto key = Key::open(root, path);
      found = key && key->deleteValue(*o.valueName);
    } else {
      if (!o.force && !confirmTreeDelete(root, path, o.key)) {
        std::fprintf(stderr, "pendrel reg: %s was not deleted (-f deletes without asking)\n", o.key.c_str());
        return 1;
      }
      found = registry::deleteTree(root, path);
    }
    if (!found) {
      std::fprintf(stderr, "pendrel reg: nothing to delete at %s\n", o.key.c_str());
      return 1;
    }
    std::printf("done\n");
    return 0;
  }
  if (verb == "export") {
    if (o.rest.size() != 1) throw std::invalid_argument("usage: pendrel reg export KEY FILE");
    writeExport(o.rest[0], registry::exportKeys(root, path));
    std::printf("exported %s to %s\n", o.key.c_str(), o.rest[0].c_str());
    return 0;
  }
  throw std::invalid_argument("unknown reg command '" + verb + "'");
}

}  // namespace pendrel::tool
