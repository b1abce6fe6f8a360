// TRegWrap: the library's way into the registry. A base key named by a short key text
// ("HKCUB\Tovrin Manual") or a root and path; values read and written by value paths relative to
// it ("Provider.Current", "{...}\Publisher"); every value read as text; the current user's
// settings fall back to the machine's; missing keys are created on writing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pendrel/registry.h"

namespace pendrel::support {

class TRegWrap {
 public:
  // Raises "[AL080] Bad registry key root %0:s." for a first component that names no root.
  explicit TRegWrap(const std::string& keyText);
  TRegWrap(registry::Root root, const std::string& basePath);

  void SetKeyText(const std::string& keyText);
  void SetRootAndPath(registry::Root root, const std::string& basePath);

  // The value as text, or `defaultText` when it is missing or empty.
  std::string ReadValue(const std::string& valuePath, const std::string& defaultText = "");
  // Writes a string value, creating the key and its missing parents; raises the registry's
  // message when it cannot.
  void WriteValue(const std::string& valuePath, const std::string& text);
  std::vector<std::string> GetKeyNames(const std::string& subKeyPath = "");
  std::vector<std::string> GetValueNames(const std::string& subKeyPath = "");
  void CloseKey();

  registry::Root root() const { return root_; }
  const std::string& basePath() const { return basePath_; }

 private:
  enum class Mode { Closed, Read, Write };
  std::string keyPathFor(const std::string& subKeyPath) const;
  // Opens (or keeps open) the key for reading; nothing when it does not exist.
  const std::optional<registry::Key>& openForReading(const std::string& keyPath);
  static std::optional<std::string> textOf(const std::optional<registry::Key>& key, const std::string& name);

  registry::Root root_ = registry::Root::CurrentUser;
  std::string basePath_;  // working text, no trailing backslash
  Mode mode_ = Mode::Closed;
  std::string openPath_;
  std::optional<registry::Key> open_;
};

// "Software\Nelvoran": the maker's base key.
inline constexpr const char* kMakerKey = "Software\\Nelvoran";

}  // namespace pendrel::support
