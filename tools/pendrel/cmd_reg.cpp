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
#include "command.h"
#include "pendrel/ascii.h"
#include "pendrel/registry.h"

namespace pendrel::tool {
namespace {

using registry::Key;
using registry::Root;
using registry::Value;
using registry::ValueKind;

// Both "/" and "\" separate names here. The text before the first separator is looked up as the
// root name, and the rest becomes the path. For example, "HKCU/Software/A" gives the HKCU root
// with "Software\A", and a bare "HKLM" gives its root with an empty path. An unknown root raises
// invalid_argument, quoting the text after the slashes were turned into backslashes.
std::pair<Root, std::string> splitKey(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';  // "/" separates names like "\"
  std::size_t slash = text.find('\\');
  // When there is no separator, slash is npos and substr takes the whole text as the root name.
  auto root = registry::rootFromName(text.substr(0, slash));
  if (!root) throw std::invalid_argument("'" + text + "' does not start with HKCU, HKLM or HKCR");
  return {*root, slash == std::string::npos ? "" : text.substr(slash + 1)};
}

// printValue uses these names for its type column. Any kind not listed here prints as REG_NONE.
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

// Numbers print in lowercase hexadecimal with 0x, so a DWORD of 255 prints "0xff". Multi-strings
// are joined by the two characters "\0", so {"a","b"} prints "a\0b". Binary data, and every other
// kind, prints as uppercase hex pairs, so bytes 0A FF print "0AFF". The 32-byte buffer holds "0x"
// and sixteen digits.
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

// The caller passes an uppercased type. Bad numbers, an odd or non-hex binary string and an
// unknown type all raise invalid_argument. Because runAdd calls this before it opens any key, such
// errors write nothing.
Value parseData(const std::string& type, const std::string& data, const std::string& separator) {
  // With base 0, stoull accepts decimal, 0x hexadecimal and leading-zero octal. The whole text
  // must be consumed, so "12abc" stops at 2 of 5 characters and fails. stoull's invalid_argument
  // and out_of_range are both logic_errors, so they end up in one message. For a DWORD,
  // "0x1FFFFFFFF" is over 32 bits and fails the same way.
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
  // number(32) has already rejected anything above 0xFFFFFFFF, so this cast keeps the value
  // unchanged.
  if (type == "REG_DWORD") return Value::dword(static_cast<uint32_t>(number(32)));
  if (type == "REG_QWORD") return Value::qword(number(64));
  if (type == "REG_MULTI_SZ") {
    std::vector<std::string> texts;
    std::size_t start = 0, pos;
    // The data is cut at each occurrence of the separator. With the default two-character "\0",
    // "a\0b" gives {"a","b"}, "a\0" gives {"a",""} and empty data gives {""}. An empty separator
    // leaves the whole data as a single text.
    while (!separator.empty() && (pos = data.find(separator, start)) != std::string::npos) {
      texts.push_back(data.substr(start, pos - start));
      start = pos + separator.size();
    }
    texts.push_back(data.substr(start));
    return Value::multiString(texts);
  }
  if (type == "REG_BINARY") {
    // This check comes before the loop so that substr(i, 2) always yields two characters.
    if (data.size() % 2) throw std::invalid_argument("binary data needs an even number of hexadecimal digits");
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      std::string pair = data.substr(i, 2);
      // Each pair is checked character by character because stoul on its own would accept pairs
      // such as "+1" or " 1".
      if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::invalid_argument("'" + data + "' is not hexadecimal");
      bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return Value::binary(bytes);
  }
  throw std::invalid_argument("unknown value type " + type);
}

// Always throws. [[noreturn]] lets callers use it where a throw would go, and the message carries
// the strerror text for the error number.
[[noreturn]] void cannotWrite(const std::string& file, int error) {
  throw std::runtime_error("cannot write " + file + ": " + std::strerror(error) + "; nothing was exported");
}

// Writes every byte or fails with the reason.
void writeAll(int fd, const std::string& text, const std::string& file) {
  // A short write advances done and the loop writes the rest. EINTR retries the same write. A
  // write that returns 0 is reported as ENOSPC, so the loop cannot spin without progress.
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
  // stat follows a symbolic link, so a link to a plain file counts as plain, and the rename below
  // puts the new file in place of the link itself.
  const bool exists = ::stat(file.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(file + " is a folder");
    // There is no O_CREAT or O_TRUNC here: the target exists and is written as it is, such as a
    // device or a pipe.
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
  // The temporary file is made in the target's folder so that rename stays within one file system.
  // For example, "out.reg" gives ".pendrel-export-XXXXXX" in the working folder, and "/tmp/x.reg"
  // gives "/tmp/.pendrel-export-XXXXXX".
  const auto slash = file.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ".pendrel-export-XXXXXX";
  // mkstemp replaces the X's inside temp's own buffer, so the unlink and rename below use the real
  // name. It creates the file with mode 0600 and opens it.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) cannotWrite(file, errno);
  try {
    writeAll(fd, text, file);
    // Flushing before the rename means the name never points at a file whose text is not yet on
    // the disk.
    if (::fsync(fd) != 0) cannotWrite(file, errno);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : 0644);  // the new file is made private; give it the old one's mode
    // fd is cleared before close so that, if close fails, the catch below does not close the
    // descriptor a second time.
    int fdToClose = fd;
    fd = -1;
    if (::close(fdToClose) != 0) cannotWrite(file, errno);
    if (::rename(temp.c_str(), file.c_str()) != 0) cannotWrite(file, errno);
  } catch (...) {
    // On any failure the temporary file is removed and the old target is left as it was.
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

// The name, type and data columns are each preceded by four spaces, and an empty name is the
// default value.
void printValue(const std::string& name, const Value& v) {
  std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), kindName(v.kind), dataText(v).c_str());
}

// query /s: each key of the subtree with its values (only the one named, when a name is
// given, and then only the keys that have it), depth first, without recursion.
void printSubtree(Root root, const std::string& path, const std::string& shownKey,
                  const std::optional<std::string>& onlyValue) {
  // Each entry is the path below the root (used to open the key) and the text to print (built from
  // the key as the user wrote it).
  std::vector<std::pair<std::string, std::string>> pending{{path, shownKey}};
  while (!pending.empty()) {
    auto [keyPath, shown] = pending.back();
    pending.pop_back();
    auto key = Key::open(root, keyPath);
    // A key that cannot be opened is skipped without a message, along with everything below it.
    if (!key) continue;
    if (!onlyValue) {
      std::printf("%s\n", shown.c_str());
      for (const auto& [name, v] : key->values()) printValue(name, v);
      std::printf("\n");
    } else if (auto v = key->value(*onlyValue)) {
      std::printf("%s\n", shown.c_str());
      printValue(*onlyValue, *v);
      std::printf("\n");
    }
    auto subs = key->subKeyNames();
    // Subkeys are pushed in reverse so that the first name is popped first, which keeps the
    // listing in subKeyNames order.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
      pending.emplace_back(keyPath.empty() ? *it : keyPath + "\\" + *it, shown + "\\" + *it);
  }
}

// Asks on standard error and reads the answer from standard input; no answer (no terminal, an
// empty input) is a no.
bool confirmed(const std::string& question) {
  std::fprintf(stderr, "%s (y/N) ", question.c_str());
  // The question is flushed before fgets blocks on input, so it is on the screen when the answer
  // is read.
  std::fflush(stderr);
  char answer[16] = {};
  if (!std::fgets(answer, sizeof answer, stdin)) {
    std::fprintf(stderr, "\n");
    return false;
  }
  // Only the first character decides: "yes" or "Y" is a yes, and "n", an empty line or anything
  // else is a no.
  return answer[0] == 'y' || answer[0] == 'Y';
}

// A key with subkeys goes only when the user says so.
bool confirmTreeDelete(Root root, const std::string& path, const std::string& shownKey) {
  auto key = Key::open(root, path);
  if (!key) return true;  // reported as nothing to delete
  // Only direct subkeys are counted. A key with two subkeys that each have five more is asked
  // about as "its 2 subkey(s)".
  const auto subs = key->subKeyNames();
  if (subs.empty()) return true;
  return confirmed("Delete " + shownKey + " and its " + std::to_string(subs.size()) +
                   " subkey(s) with everything below them?");
}

// An empty value name is shown as (Default); any other name is shown in quotes.
std::string shownName(const std::string& valueName) { return valueName.empty() ? "(Default)" : "'" + valueName + "'"; }

// What the command line said, for every verb.
struct RegOptions {
  // The default separator is the two characters backslash and zero, not a NUL character.
  std::string key, file, valueName, type = "REG_SZ", data, separator = "\\0";
  bool defaultValue = false, allValues = false, subtree = false, force = false;
  // Query, add and delete each have their own -v option, all bound to valueName. run sets this
  // pointer to the one that was parsed so that value() reads the right count.
  CLI::Option* valueOption = nullptr;  // of the verb that ran
  CLI::Option* typeOption = nullptr;
  CLI::Option* dataOption = nullptr;

  // The value a /v or /ve names, if any.
  std::optional<std::string> value() const {
    // The count is checked rather than whether the name is empty, so /v "" names the default
    // value, just as /ve does. The two options exclude each other.
    if (valueOption && valueOption->count()) return valueName;
    if (defaultValue) return std::string();
    return std::nullopt;
  }
};

// The key is opened first so that a missing key gives exit 1 even with /s. With a value name and
// no /s, only that value's line is printed, without the key as a heading. Otherwise the key, its
// values and then its direct subkeys are printed in full.
int runQuery(const RegOptions& o, Root root, const std::string& path) {
  auto key = Key::open(root, path);
  if (!key) {
    std::fprintf(stderr, "pendrel reg: the key %s does not exist\n", o.key.c_str());
    return 1;
  }
  const auto name = o.value();
  if (o.subtree) {
    printSubtree(root, path, o.key, name);
    return 0;
  }
  if (name) {
    auto v = key->value(*name);
    if (!v) {
      std::fprintf(stderr, "pendrel reg: the key %s has no value %s\n", o.key.c_str(), shownName(*name).c_str());
      return 1;
    }
    printValue(*name, *v);
    return 0;
  }
  std::printf("%s\n", o.key.c_str());
  for (const auto& [valueName, v] : key->values()) printValue(valueName, v);
  for (const auto& sub : key->subKeyNames()) std::printf("%s\\%s\n", o.key.c_str(), sub.c_str());
  return 0;
}

int runAdd(const RegOptions& o, Root root, const std::string& path) {
  // Data or a type without a name is for the default value, as reg.exe has it.
  std::optional<std::string> name = o.value();
  // typeOption and dataOption belong to add and are always set by run. "add HKCU\X /d 5" therefore
  // sets the default value to the REG_SZ "5". With none of /v, /ve, /t or /d, only the key is
  // created.
  if (!name && (o.typeOption->count() || o.dataOption->count())) name = "";
  std::optional<Value> value;
  // The type is uppercased, so "/t reg_dword" is accepted.
  if (name) value = parseData(ascii::uppered(o.type), o.data, o.separator);  // a mistake changes nothing
  if (name && !o.force) {
    // Key::open is used rather than create, so checking for an existing value never creates a
    // missing key.
    auto existing = Key::open(root, path);
    if (existing && existing->value(*name) &&
        !confirmed("The value " + shownName(*name) + " of " + o.key + " exists. Replace it?")) {
      std::fprintf(stderr, "pendrel reg: the value %s was not replaced (/f replaces without asking)\n",
                   shownName(*name).c_str());
      return 1;
    }
  }
  Key key = Key::create(root, path);
  if (name) key.setValue(*name, *value);
  std::printf("done\n");
  return 0;
}

// There are three modes: one named value, every value (/va), or the whole key with its subtree.
// When found stays false, the command reports nothing to delete and exits with 1.
int runDelete(const RegOptions& o, Root root, const std::string& path) {
  bool found;
  if (auto name = o.value()) {
    auto key = Key::open(root, path);
    // The result of deleteValue decides, so a name the key does not have counts as nothing to
    // delete.
    found = key && key->deleteValue(*name);
  } else if (o.allValues) {
    auto key = Key::open(root, path);
    // /va on an existing key that has no values still counts as found and prints done.
    found = key.has_value();
    if (key)
      for (const auto& [valueName, v] : key->values()) key->deleteValue(valueName);
  } else {
    // The question is asked only when the key has subkeys and /f is not given; deleteTree runs
    // only after a yes.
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

// The prompt appears only for an existing regular file; a device or pipe is written without
// asking. exportKeys builds the whole text before writeExport puts anything in place.
int exportTo(const RegOptions& o, Root root, const std::string& path) {
  struct stat st {};
  if (!o.force && ::stat(o.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      !confirmed("The file " + o.file + " exists. Replace it?")) {
    std::fprintf(stderr, "pendrel reg: %s was not replaced (/y replaces without asking)\n", o.file.c_str());
    return 1;
  }
  writeExport(o.file, registry::exportKeys(root, path));
  std::printf("exported %s to %s\n", o.key.c_str(), o.file.c_str());
  return 0;
}

int importFrom(const std::string& file) {
  struct stat st {};
  // A folder is refused by name before it is opened, so the message says what the path is.
  if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw std::runtime_error(file + " is a folder, not a registry file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::stringstream buf;
  buf << in.rdbuf();
  // bad() catches a read error after the copy. An empty file is passed on to importKeys as empty
  // text.
  if (in.bad()) throw std::runtime_error("cannot read " + file);
  std::size_t n = registry::importKeys(buf.str());
  std::printf("imported %zu keys and values from %s\n", n, file.c_str());
  return 0;
}

constexpr const char* kKeyHelp = "the key: a root (HKCU, HKLM, HKCR or their long names), then its path with \\ or /";

}  // namespace

// Slash-style switches, in any letter case, are rewritten into the dash forms the parser knows,
// before it runs. The rewrite starts at args[1], and that word is also compared with "add".
std::vector<std::string> regExeSwitches(std::vector<std::string> args) {
  static const std::pair<const char*, const char*> kSwitches[] = {
      {"/v", "-v"}, {"/ve", "--ve"}, {"/va", "--va"}, {"/t", "-t"}, {"/d", "-d"},
      {"/f", "-f"}, {"/s", "-s"},   {"/y", "-y"},    {"/?", "--help"}};
  const std::string verb = args.size() > 1 ? ascii::lowered(args[1]) : "";
  // The word after a switch that takes a value is that value, whatever it looks like.
  auto takesValue = [&](const std::string& word) {
    // "-s" takes a value only for add, where it is the separator; for query it is the /s flag.
    return word == "-v" || word == "-t" || word == "-d" || (word == "-s" && verb == "add") || word == "--value" ||
           word == "--type" || word == "--data" || word == "--separator";
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string lower = ascii::lowered(args[i]);
    for (const auto& [slash, dash] : kSwitches)
      if (lower == slash) args[i] = dash;
    // The word after a value-taking switch is skipped, so it stays as typed. In "add K /v /t /d
    // 1", "/t" stays as the value name, and "1" stays as the data.
    if (takesValue(args[i])) ++i;
  }
  return args;
}

Command addRegCommand(CLI::App& tool) {
  // The shared options are captured by run, so the variables that the parser writes outlive this
  // function. The helper lambdas below capture o by reference and are used only within this
  // function.
  auto o = std::make_shared<RegOptions>();
  CLI::App* reg = tool.add_subcommand("reg", "Reads and writes the embedded registry, with reg.exe's switches.");
  // Exactly one verb must follow reg.
  reg->require_subcommand(1);
  setUsage(reg, "usage: pendrel reg query|add|delete|export|import ...   (pendrel reg VERB --help for each)");
  reg->footer("Switches are read in any letter case, with \"/\" or \"-\" (/v or -v).");

  auto keyArgument = [&](CLI::App* verb) { verb->add_option("KEY", o->key, kKeyHelp)->required(); };
  auto valueOptions = [&](CLI::App* verb, const char* action) {
    auto* v = verb->add_option("-v,--value", o->valueName, std::string("/v NAME: ") + action + " the value NAME")
                  ->type_name("NAME");
    auto* ve = verb->add_flag("--ve,--default", o->defaultValue, std::string("/ve: ") + action + " the default value");
    v->excludes(ve);
    return v;
  };

  CLI::App* query = reg->add_subcommand("query", "Shows a key's values and subkeys, one value, or a whole subtree.");
  query->ignore_case();
  setUsage(query, "usage: pendrel reg query KEY [/v NAME | /ve] [/s]");
  keyArgument(query);
  auto* queryValue = valueOptions(query, "show only");
  query->add_flag("-s,--subtree", o->subtree, "/s: every key below KEY as well");

  CLI::App* add = reg->add_subcommand("add", "Adds a key, or sets one of its values.");
  add->ignore_case();
  setUsage(add, "usage: pendrel reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]");
  keyArgument(add);
  auto* addValue = valueOptions(add, "set");
  auto* type = add->add_option("-t,--type", o->type,
                               "/t TYPE: REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY "
                               "(hexadecimal digits) or REG_MULTI_SZ")
                   ->type_name("TYPE");
  add->add_option("-s,--separator", o->separator, "/s SEPARATOR: what separates the texts of REG_MULTI_SZ data (\\0)")
      ->type_name("SEPARATOR");
  auto* data = add->add_option("-d,--data", o->data, "/d DATA: the value's data (numbers in decimal or 0x hexadecimal)")
                   ->type_name("DATA");
  add->add_flag("-f,--force", o->force, "/f: replace an existing value without asking");
  add->footer("Without /v or /ve, /t and /d set the default value; without any of them the key alone is added.");

  CLI::App* del = reg->add_subcommand("delete", "Deletes a key with its subkeys, or values of a key.");
  del->ignore_case();
  setUsage(del, "usage: pendrel reg delete KEY [/v NAME | /ve | /va] [/f]");
  keyArgument(del);
  auto* delValue = valueOptions(del, "delete only");
  // /va excludes /v.
  auto* all = del->add_flag("--va", o->allValues, "/va: delete every value of the key (its subkeys stay)");
  all->excludes(delValue);
  del->add_flag("-f,--force", o->force, "/f: delete a key that has subkeys without asking");

  CLI::App* exp = reg->add_subcommand("export", "Writes a key with everything below it to a .reg file.");
  exp->ignore_case();
  setUsage(exp, "usage: pendrel reg export KEY FILE [/y]");
  keyArgument(exp);
  exp->add_option("FILE", o->file, "the .reg file; an existing one is replaced only by a complete export")->required();
  // -y and -f both set force, so /y and /f replace without asking.
  exp->add_flag("-y,-f,--force", o->force, "/y or /f: replace an existing file without asking");

  CLI::App* imp = reg->add_subcommand("import", "Applies a .reg file, whole or not at all.");
  imp->ignore_case();
  setUsage(imp, "usage: pendrel reg import FILE");
  imp->add_option("FILE", o->file, "the .reg file (\"Windows Registry Editor Version 5.00\" or REGEDIT4)")->required();

  // import is the verb that is not checked: exactly one verb is required, so when none of the
  // other four was parsed, it was import.
  auto run = [o, query, queryValue, add, addValue, type, data, del, delValue, exp]() -> int {
    if (!query->parsed() && !add->parsed() && !del->parsed() && !exp->parsed()) return importFrom(o->file);
    o->valueOption = query->parsed() ? queryValue : add->parsed() ? addValue : del->parsed() ? delValue : nullptr;
    o->typeOption = type;
    o->dataOption = data;
    // The key is stored with backslashes so that messages and the /s headings show it in that
    // form; splitKey then works on the same text.
    for (char& c : o->key)
      if (c == '/') c = '\\';  // shown as written with "\"
    auto [root, path] = splitKey(o->key);
    if (query->parsed()) return runQuery(*o, root, path);
    if (add->parsed()) return runAdd(*o, root, path);
    if (del->parsed()) return runDelete(*o, root, path);
    // Export is the remaining case here.
    return exportTo(*o, root, path);
  };
  return {reg, run};
}

}  // namespace pendrel::tool
