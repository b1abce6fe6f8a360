// Filling a settings tree from XML files: reading a file safely, applying its elements to the
// tree, and the four standard folders of a program's settings.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/errors.h"
#include "pendrel/bounded_file.h"
#include "pendrel/path_form.h"
#include "pendrel/text.h"
#include "support/multiple_settings.h"
#include "support/special_folders.h"
#include "support/xml_document.h"

namespace pendrel::support {
namespace {

// "\" and "/" both separate folders; names are working text, the file system speaks UTF-8.
std::string nativePath(const std::string& fileName) {
  return text::ansiToUtf8(slashPath(fileName));
}

// Directories, devices and pipes are not settings files (and reading a pipe could block).
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole file. Raises Error when it cannot be read, is no longer an ordinary file, or holds
// more than kMaxFileSize bytes (also when it grows past that while being read).
std::string readSettingsFile(const std::string& path) {
  BoundedFile read = readBoundedFile(path, TMultipleSettings::kMaxFileSize);
  switch (read.status) {
    case FileReadStatus::Read: return std::move(read.bytes);
    case FileReadStatus::CannotOpen: throw Error(std::string("cannot be opened: ") + std::strerror(read.error));
    case FileReadStatus::CannotRead: throw Error(std::string("cannot be read: ") + std::strerror(read.error));
    case FileReadStatus::NotRegular: throw Error("not a regular file");
    case FileReadStatus::TooLarge: break;
  }
  throw Error("larger than " + std::to_string(TMultipleSettings::kMaxFileSize >> 20) + " MiB");
}

std::string ansi(const char* utf8) { return text::utf8ToAnsi(utf8); }

enum class Load { Merge, Replace, Delete };

// Matched exactly: "Delete" or "REPLACE" merge like any other value.
Load loadOf(pugi::xml_node element) {
  const std::string_view load = element.attribute("load").value();
  if (load == "delete") return Load::Delete;
  if (load == "replace") return Load::Replace;
  return Load::Merge;
}

// Every attribute, "id" and "load" among them, in document order.
void storeAttributes(pugi::xml_node element, TMSItem& target) {
  for (pugi::xml_attribute a : element.attributes()) target.SetValue(ansi(a.name()), ansi(a.value()));
}

// Applies one element to section S; returns the section that the element's own child nodes
// fill, or null when they are not applied (items, deletions, unknown elements).
TMSSection* applyElement(pugi::xml_node element, TMSSection& s) {
  const std::string_view kind = element.name();
  const bool item = kind == "item";
  if (!item && kind != "section") return nullptr;
  const std::string id = ansi(element.attribute("id").value());
  const Load load = loadOf(element);
  if (item) {
    if (load == Load::Delete) {
      s.DeleteItem(id);
    } else {
      TMSItem& target = s.FindOrAddItem(id);
      if (load == Load::Replace) target.clearValues();
      storeAttributes(element, target);
    }
    return nullptr;
  }
  if (load == Load::Delete) {
    s.DeleteSection(id);
    return nullptr;
  }
  TMSSection& target = s.FindOrAddSection(id);
  if (load == Load::Replace) target.Clear();
  storeAttributes(element, target);
  return &target;
}

// Applies the child nodes of `parent` to `section`, and the children of each applied section
// element to its section, to any depth. The levels being filled live on an explicit stack, so
// deep nesting costs heap, not call stack. A level's section is never destroyed while it is on
// the stack: an element changes only its own section's children and their subtrees.
void applyChildren(pugi::xml_node parent, TMSSection& section) {
  struct Level {
    pugi::xml_node next;
    TMSSection* section;
  };
  std::vector<Level> levels{{parent.first_child(), &section}};
  while (!levels.empty()) {
    const pugi::xml_node node = levels.back().next;
    if (!node) {
      levels.pop_back();
      continue;
    }
    levels.back().next = node.next_sibling();
    if (node.type() != pugi::node_element) continue;
    TMSSection* inner = applyElement(node, *levels.back().section);
    if (inner && node.first_child()) levels.push_back({node.first_child(), inner});
  }
}

}  // namespace

void ApplySettingsXml(std::string bytes, TMSSection& root) {
  const XmlDocument doc(std::move(bytes));
  applyChildren(doc.documentElement(), root);
}

void TMultipleSettings::LoadFromFile(const std::string& fileName) {
  const std::string path = nativePath(fileName);
  if (fileName.empty() || !isRegularFile(path)) return;
  for (const std::string& applied : files_)
    if (sameName(applied, fileName)) return;
  try {
    ApplySettingsXml(readSettingsFile(path), root_);
  } catch (const Error& e) {
    skipped_.push_back({fileName, e.what()});
    return;
  }
  files_.push_back(fileName);
}

void TMultipleSettings::LoadFromFileList(const std::string& list) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = list.find('|', start);
    LoadFromFile(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return;
    start = bar + 1;
  }
}

std::vector<std::string> TProgramMultipleSettings::StandardFileLists(const std::string& relativeName) {
  const std::string beside = TSpecialFolder::ExeFolder();
  const std::string shared = TSpecialFolder::ProductFolder(TSpecialFolder::CommonAppDataFolder());
  const std::string documents = TSpecialFolder::ProductFolder(TSpecialFolder::CommonDocumentsFolder());
  const std::string personal = TSpecialFolder::ProductFolder(TSpecialFolder::PersonalFolder());
  return {beside + "/" + relativeName, shared + "/" + relativeName, documents + "/" + relativeName,
          personal + "/" + relativeName};
}

TProgramMultipleSettings::TProgramMultipleSettings(const std::string& relativeName) {
  for (const std::string& list : StandardFileLists(relativeName)) LoadFromFileList(list);
}

}  // namespace pendrel::support
