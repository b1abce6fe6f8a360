/*
 * Implements TRegWrap. A key text or root and path sets the root and base path, and value paths
 * are joined onto that base. At most one key stays open, remembered with its path and its mode,
 * and the next call reuses it when the path matches. Read values are turned into text, and missing
 * current-user values are looked up on the local machine. Registry failures while writing close
 * the key and are raised as Error.
 */
#include "support/reg_wrap.h"

#include <cstdio>

#include "base/errors.h"
#include "pendrel/text.h"
#include "pendrel/ascii.h"

namespace pendrel::support {
namespace {

using registry::Root;

std::string upper(const std::string& s) { return ascii::uppered(s); }

// Only one trailing backslash is dropped: "A\\" becomes "A\", not "A".
std::string withoutTrailingBackslash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Paths are compared after ascii::uppered, so two spellings that differ only in case reuse the
// same open key.
bool sameText(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// The registry speaks UTF-8; the wrapper's callers speak working text.
std::string utf8(const std::string& ansi) { return text::ansiToUtf8(ansi); }
std::string ansi(const std::string& utf8Text) { return text::utf8ToAnsi(utf8Text); }

}  // namespace

TRegWrap::TRegWrap(const std::string& keyText) { SetKeyText(keyText); }

TRegWrap::TRegWrap(Root root, const std::string& basePath) { SetRootAndPath(root, basePath); }

void TRegWrap::SetKeyText(const std::string& keyText) {
  const std::size_t slash = keyText.find('\\');
  const std::string first = upper(keyText.substr(0, slash));
  // Without a backslash, the whole text names the root and the base path is empty.
  const std::string rest = slash == std::string::npos ? "" : keyText.substr(slash + 1);
  Root root;
  std::string path = rest;
  if (first == "HKCR" || first == "HKEY_CLASSES_ROOT") root = Root::ClassesRoot;
  else if (first == "HKLM" || first == "HKEY_LOCAL_MACHINE") root = Root::LocalMachine;
  else if (first == "HKCU" || first == "HKEY_CURRENT_USER") root = Root::CurrentUser;
  else if (first == "HKCUB" || first == "HKLMB") {
    // "HKCUB\Tovrin Manual" gives CurrentUser with "Software\Nelvoran\Tovrin Manual"; "HKLMB"
    // alone gives LocalMachine with "Software\Nelvoran".
    root = first == "HKCUB" ? Root::CurrentUser : Root::LocalMachine;
    path = rest.empty() ? kMakerKey : std::string(kMakerKey) + "\\" + rest;
  } else {
    // The root shows in upper case here, because `first` was upper-cased.
    throw Error("[AL080] Bad registry key root " + first + ".");
  }
  SetRootAndPath(root, path);
}

void TRegWrap::SetRootAndPath(Root root, const std::string& basePath) {
  // Closing first keeps a key opened under the old root or path from serving the new one.
  CloseKey();
  root_ = root;
  basePath_ = withoutTrailingBackslash(basePath);
}

std::string TRegWrap::keyPathFor(const std::string& subKeyPath) const {
  if (subKeyPath.empty()) return basePath_;
  return withoutTrailingBackslash(basePath_.empty() ? subKeyPath : basePath_ + "\\" + subKeyPath);
}

void TRegWrap::CloseKey() {
  open_.reset();
  openPath_.clear();
  mode_ = Mode::Closed;
}

const std::optional<registry::Key>& TRegWrap::openForReading(const std::string& keyPath) {
  // A key already open for writing at the same path is kept and read through.
  if (mode_ != Mode::Closed && !sameText(openPath_, keyPath)) CloseKey();
  if (mode_ == Mode::Closed) {
    // When the key does not exist, open_ stays empty but the mode is still Read, so later reads of
    // that path return nothing without trying to open it again.
    open_ = registry::Key::open(root_, utf8(keyPath));
    openPath_ = keyPath;
    mode_ = Mode::Read;
  }
  return open_;
}

std::optional<std::string> TRegWrap::textOf(const std::optional<registry::Key>& key, const std::string& name) {
  if (!key) return std::nullopt;
  auto v = key->value(utf8(name));
  if (!v) return std::nullopt;
  switch (v->kind) {
    case registry::ValueKind::String:
    case registry::ValueKind::ExpandString: return ansi(v->text());
    case registry::ValueKind::Dword: return std::to_string(v->asDword());
    // Each byte becomes two upper-case hex digits, so bytes 0A FF read as "0AFF".
    case registry::ValueKind::Binary: {
      std::string hex;
      char buf[4];
      for (uint8_t b : v->data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        hex += buf;
      }
      return hex;
    }
    // Other kinds give empty text, not nothing, so ReadValue skips the machine fallback and
    // returns the default.
    default: return std::string();
  }
}

std::string TRegWrap::ReadValue(const std::string& valuePath, const std::string& defaultText) {
  // The last backslash splits key from name: "{...}\Publisher" reads "Publisher" in key "{...}". A
  // path with no backslash reads from the base key itself.
  const std::size_t slash = valuePath.rfind('\\');
  const std::string name = slash == std::string::npos ? valuePath : valuePath.substr(slash + 1);
  const std::string keyPath = keyPathFor(slash == std::string::npos ? "" : valuePath.substr(0, slash));
  std::optional<std::string> found = textOf(openForReading(keyPath), name);
  if (!found && root_ == Root::CurrentUser) {
    // The machine's settings stand in for the user's. The wrapper's own key and root are left
    // as they are, so a failing machine hive cannot turn later reads and writes its way.
    found = textOf(registry::Key::open(Root::LocalMachine, utf8(keyPath)), name);
  }
  return found && !found->empty() ? *found : defaultText;
}

void TRegWrap::WriteValue(const std::string& valuePath, const std::string& text) {
  const std::size_t slash = valuePath.rfind('\\');
  const std::string name = slash == std::string::npos ? valuePath : valuePath.substr(slash + 1);
  const std::string keyPath = keyPathFor(slash == std::string::npos ? "" : valuePath.substr(0, slash));
  try {
    // A key open only for reading is reopened through create, even at the same path.
    if (mode_ != Mode::Write || !sameText(openPath_, keyPath)) {
      CloseKey();
      open_ = registry::Key::create(root_, utf8(keyPath));  // missing levels are created top down
      openPath_ = keyPath;
      mode_ = Mode::Write;
    }
    open_->setValue(utf8(name), registry::Value::string(utf8(text)));
  } catch (const registry::RegistryError& e) {
    // Closing makes the next write attempt the create again instead of reusing a broken key.
    CloseKey();
    throw Error(ansi(e.what()));
  }
}

std::vector<std::string> TRegWrap::GetKeyNames(const std::string& subKeyPath) {
  std::vector<std::string> out;
  // A missing key gives an empty list, and names are never looked up on the local machine.
  if (const auto& key = openForReading(keyPathFor(subKeyPath)))
    for (const std::string& n : key->subKeyNames()) out.push_back(ansi(n));
  return out;
}

std::vector<std::string> TRegWrap::GetValueNames(const std::string& subKeyPath) {
  std::vector<std::string> out;
  if (const auto& key = openForReading(keyPathFor(subKeyPath)))
    for (const auto& [n, v] : key->values()) out.push_back(ansi(n));
  return out;
}

}  // namespace pendrel::support
