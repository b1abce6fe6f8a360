// Settings trees layered from XML files: TMSItem (a name and ordered name=value pairs),
// TMSSection (an item with child sections and items), TMultipleSettings (a root section filled
// from files applied one after another) and TProgramMultipleSettings (one relative file name
// looked for in the program's four standard folders, from the most general to the most
// personal). Later files add, override single values, replace or delete what earlier ones made.
//
// Names are working text (Windows-1252) compared without regard to letter case; lists keep their
// order and answer the first match. Nothing here is synchronised: one caller at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/named_list.h"

namespace pendrel::support {

class TMSItem {
 public:
  explicit TMSItem(std::string name) : name_(std::move(name)) {}
  TMSItem(const TMSItem&) = delete;
  TMSItem& operator=(const TMSItem&) = delete;
  virtual ~TMSItem() = default;

  const std::string& Name() const { return name_; }

  // The value stored for that name, or an empty text.
  std::string Value(std::string_view name) const;
  // An empty value removes the entry; an existing name keeps its place and takes the new value;
  // a new name goes to the end.
  void SetValue(std::string_view name, std::string_view value);
  void clearValues() { values_.clear(); }
  std::size_t ValueCount() const { return values_.size(); }
  // The name and the value of the i-th entry; empty outside the range.
  std::string valueNameAt(std::size_t i) const;
  std::string valueAt(std::size_t i) const;

 private:
  struct NameValue {
    std::string name, value;
  };
  struct NameOfValue {
    std::string_view operator()(const NameValue& v) const { return v.name; }
  };

  std::string name_;
  NamedList<NameValue, NameOfValue> values_;
};

class TMSSection : public TMSItem {
 public:
  using TMSItem::TMSItem;
  // Destroys the whole subtree without recursion, however deep it is.
  ~TMSSection() override;

  TMSItem* FindItem(std::string_view id);
  const TMSItem* FindItem(std::string_view id) const;
  TMSItem& FindOrAddItem(std::string_view id);
  void DeleteItem(std::string_view id);

  // Follows a path of child names separated by backslashes, first match at each step; null
  // when any step finds nothing.
  TMSSection* FindSection(std::string_view path);
  const TMSSection* FindSection(std::string_view path) const;
  // FindSection(path), else the direct child whose name is the whole path, else one new such
  // child.
  TMSSection& FindOrAddSection(std::string_view path);
  // The first direct child with exactly that name (no path), with its subtree.
  void DeleteSection(std::string_view id);
  // Destroys the child sections and the items; the section's own values stay.
  void Clear();

  std::size_t SectionCount() const { return sections_.size(); }
  std::size_t ItemCount() const { return items_.size(); }
  // Null outside the range.
  TMSSection* Section(std::size_t i);
  const TMSSection* Section(std::size_t i) const;
  TMSItem* Item(std::size_t i);
  const TMSItem* Item(std::size_t i) const;

 private:
  struct NameOfEntry {
    std::string_view operator()(const std::unique_ptr<TMSItem>& e) const { return e->Name(); }
    std::string_view operator()(const std::unique_ptr<TMSSection>& e) const { return e->Name(); }
  };

  NamedList<std::unique_ptr<TMSSection>, NameOfEntry> sections_;
  NamedList<std::unique_ptr<TMSItem>, NameOfEntry> items_;
};

// A file that exists but was not applied, and why.
struct SkippedSettingsFile {
  std::string fileName;
  std::string reason;
};

class TMultipleSettings {
 public:
  // Files larger than this are not read: no catalogue comes near it, and it bounds the memory
  // that loading one file takes (the tree costs about twenty times the bytes of its file).
  static constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;

  TMultipleSettings() = default;
  TMultipleSettings(const TMultipleSettings&) = delete;
  TMultipleSettings& operator=(const TMultipleSettings&) = delete;
  virtual ~TMultipleSettings() = default;

  // Applies one file to the tree. Nothing happens when no such file exists or a file of that
  // name (letter case aside) was applied before. A file that cannot be read, is larger than
  // kMaxFileSize or is not well-formed XML contributes nothing, is listed in Skipped() and not
  // in Files(), so it is tried again when named again. "\" and "/" both separate folders.
  void LoadFromFile(const std::string& fileName);
  // LoadFromFile for each piece of a "|"-separated list, in order.
  void LoadFromFileList(const std::string& list);

  TMSSection& Root() { return root_; }
  const TMSSection& Root() const { return root_; }
  // The names of the files applied, in the order applied, as they were given.
  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<SkippedSettingsFile>& Skipped() const { return skipped_; }

 private:
  TMSSection root_{""};
  std::vector<std::string> files_;
  std::vector<SkippedSettingsFile> skipped_;
};

class TProgramMultipleSettings : public TMultipleSettings {
 public:
  // Loads the relative name (itself possibly a "|"-list) from the four standard folders, in the
  // order of StandardFileLists. Raises "Special folder not available." when a folder is unknown.
  explicit TProgramMultipleSettings(const std::string& relativeName);

  // The four lists, most general first: beside the program, then in the product folders of the
  // shared application data, the shared documents and the user's documents (those folders are
  // created when missing).
  static std::vector<std::string> StandardFileLists(const std::string& relativeName);
};

// Applies the children of an XML document's element to a section, as a settings file is applied.
// Raises Error when the bytes are not well-formed XML; the section is then unchanged.
void ApplySettingsXml(std::string bytes, TMSSection& root);

}  // namespace pendrel::support
