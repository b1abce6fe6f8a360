// Keys and values over the hives. Each operation locks its hive's connection and runs as one
// statement or one transaction.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

#include "hive.h"

namespace pendrel::registry {
namespace {

// A hive with the key path split into levels; hive is nullptr when a read-only hive file is
// absent.
struct Resolved {
  Hive* hive;
  std::vector<std::string> levels;
};

// With forWriting, a missing hive that cannot be created throws instead of giving nullptr.
Resolved resolve(HiveId id, std::string_view path, bool forWriting) {
  return Resolved{hiveFor(id, forWriting), splitPath(path)};
}

// A stored key: its row (0 for the hive's root, which has none) and its stored spelling.
struct Node {
  int64_t id = 0;
  std::string path;
};

// Walks the levels from the root, one indexed look-up per level.
std::optional<Node> findNode(Hive& h, const std::vector<std::string>& levels) {
  // Starts at id 0, the parent value of top-level keys. Each level is matched by its folded name,
  // so "clsid" finds a stored "CLSID", and the path is built from the stored spellings.
  Node n;
  for (const std::string& level : levels) {
    auto st = h.db().prepare("SELECT id, name FROM nodes WHERE parent = ? AND fold = ?");
    st.bind(1, n.id).bind(2, fold(level));
    // The first missing level ends the walk.
    if (!st.step()) return std::nullopt;
    n.id = st.integer(0);
    n.path += (n.path.empty() ? "" : "\\") + st.text(1);
  }
  return n;
}

// Creates the missing levels inside an open transaction.
Node createNodes(Hive& h, const std::vector<std::string>& levels) {
  Node n;
  for (const std::string& level : levels) {
    const std::string f = fold(level);
    auto find = h.db().prepare("SELECT id, name FROM nodes WHERE parent = ? AND fold = ?");
    find.bind(1, n.id).bind(2, f);
    std::string name = level;
    // An existing level keeps its stored spelling; only missing levels get the caller's spelling.
    // If "Software" is stored, "SOFTWARE\New" yields "Software\New".
    if (find.step()) {
      n.id = find.integer(0);
      name = find.text(1);
    } else {
      auto insert = h.db().prepare("INSERT INTO nodes(parent, fold, name) VALUES(?, ?, ?) RETURNING id");
      insert.bind(1, n.id).bind(2, f).bind(3, level);
      insert.step();
      n.id = insert.integer(0);
      insert.run();
    }
    n.path += (n.path.empty() ? "" : "\\") + name;
  }
  return n;
}

// Removes the hidden levels: "Software\Classes\CLSID" with 2 hidden becomes "CLSID".
std::string stripLevels(const std::string& stored, std::size_t hidden) {
  auto levels = splitPath(stored);
  levels.erase(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(std::min(hidden, levels.size())));
  return joinPath(levels, levels.size());
}

std::string joinSub(const std::string& path, std::string_view sub) {
  // Adds no backslash when either part is empty.
  if (path.empty()) return std::string(sub);
  if (sub.empty()) return path;
  return path + "\\" + std::string(sub);
}

bool hasChildren(Hive& h, int64_t node) {
  // One row is enough to show that children exist.
  auto st = h.db().prepare("SELECT 1 FROM nodes WHERE parent = ? LIMIT 1");
  st.bind(1, node);
  return st.step();
}

// Reports a damaged user hive once per process, by path, when the classes root reads past it.
void reportDamagedUserHive() {
  static std::mutex m;
  static std::set<std::string> reported;
  const std::string file = hiveFile(HiveId::User);
  std::lock_guard lock(m);
  // insert fails for a path already reported, so each file is reported once; a different file,
  // after an environment change, is reported anew.
  if (!reported.insert(file).second) return;
  std::fprintf(stderr, "The user's registry store %s is damaged (not a valid database); only the machine's classes are read.\n",
               file.c_str());
}

// Runs `read` on each side a key of the root is read from, in order, until it returns true.
// A damaged user hive does not hide the machine's classes: it is reported and passed over.
template <class Read>
void readEach(Root root, std::string_view path, Read read) {
  for (const Location& loc : readLocations(root, path)) {
    try {
      Resolved r = resolve(loc.hive, loc.path, false);
      // An absent read-only hive file is treated as an empty side and skipped.
      if (!r.hive) continue;
      std::lock_guard lock(r.hive->mutex());
      if (read(loc, r)) return;
    } catch (const RegistryError& e) {
      // Only a damaged user hive read through the classes root is passed over. Any other error,
      // including a damaged machine hive, is rethrown.
      if (root != Root::ClassesRoot || loc.hive != HiveId::User || e.code() != kBadDatabase) throw;
      reportDamagedUserHive();
    }
  }
}

// The hive a write goes to, checked and joined to the thread's write batch if there is one.
Resolved resolveForWriting(const Location& loc) {
  // Limits are checked before any hive is opened or locked.
  checkKeyPath(loc.path);
  Resolved r = resolve(loc.hive, loc.path, true);
  // A read-only hive is refused before it can be joined to, and locked by, a batch.
  r.hive->requireWritable();
  // Joining comes before the caller's own lock and transaction, which then nest inside the
  // batch's.
  WriteBatch::join(*r.hive);
  return r;
}

[[noreturn]] void keyDeleted(Root root, const std::string& path) {
  throw RegistryError(kKeyDeleted, std::string("The registry key ") + std::string(rootName(root)) + "\\" + path +
                                       " does not exist.");
}

}  // namespace

// ---- Values ----------------------------------------------------------------------------------
Value Value::string(std::string_view utf8) { return {ValueKind::String, {utf8.begin(), utf8.end()}}; }
Value Value::expandString(std::string_view utf8) { return {ValueKind::ExpandString, {utf8.begin(), utf8.end()}}; }
Value Value::dword(uint32_t v) {
  // Stored little-endian: 0x12345678 becomes bytes 78 56 34 12.
  return {ValueKind::Dword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
}
Value Value::qword(uint64_t v) {
  Value out{ValueKind::Qword, {}};
  for (int i = 0; i < 8; ++i) out.data.push_back(uint8_t(v >> (8 * i)));
  return out;
}
Value Value::binary(std::vector<uint8_t> bytes) { return {ValueKind::Binary, std::move(bytes)}; }
Value Value::multiString(const std::vector<std::string>& texts) {
  Value out{ValueKind::MultiString, {}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Texts are joined by one zero byte each, with no final terminator: {"a", "b"} gives 'a', 0,
    // 'b'.
    if (i) out.data.push_back(0);
    out.data.insert(out.data.end(), texts[i].begin(), texts[i].end());
  }
  return out;
}
uint32_t Value::asDword() const {
  uint32_t v = 0;
  // Reads at most four bytes; missing high bytes count as zero, so {0x01, 0x02} gives 0x0201.
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i) v |= uint32_t(data[i]) << (8 * i);
  return v;
}
uint64_t Value::asQword() const {
  uint64_t v = 0;
  for (std::size_t i = 0; i < 8 && i < data.size(); ++i) v |= uint64_t(data[i]) << (8 * i);
  return v;
}
std::vector<std::string> Value::texts() const {
  std::vector<std::string> out;
  // Empty data gives no texts at all, not one empty text.
  if (data.empty()) return out;
  std::string cur;
  for (uint8_t b : data) {
    if (b == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  // The text after the last zero is always added, so "a\0" gives {"a", ""}.
  out.push_back(cur);
  return out;
}

// ---- Roots -----------------------------------------------------------------------------------
std::string_view rootName(Root r) {
  switch (r) {
    case Root::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case Root::CurrentUser: return "HKEY_CURRENT_USER";
    case Root::LocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  return "";
}

std::optional<Root> rootFromName(std::string_view name) {
  // Names are compared folded, so "HKCR" and "hkey_Classes_Root" both match.
  std::string f = fold(name);
  if (f == "hkey_classes_root" || f == "hkcr") return Root::ClassesRoot;
  if (f == "hkey_current_user" || f == "hkcu") return Root::CurrentUser;
  if (f == "hkey_local_machine" || f == "hklm") return Root::LocalMachine;
  return std::nullopt;
}

// ---- Keys ------------------------------------------------------------------------------------
std::optional<Key> Key::open(Root root, std::string_view path) {
  std::optional<Key> found;
  if (splitPath(path).size() > kMaxKeyDepth) return found;  // no such key can have been made
  readEach(root, path, [&](const Location& loc, Resolved& r) {
    // The first side that holds the key wins; its stored spelling, minus the hidden levels,
    // becomes the key's path.
    if (auto node = findNode(*r.hive, r.levels)) found = Key(root, stripLevels(node->path, loc.hiddenLevels));
    return found.has_value();
  });
  return found;
}

Key Key::create(Root root, std::string_view path) {
  Location loc = writeLocation(root, path);
  Resolved r = resolveForWriting(loc);
  std::lock_guard lock(r.hive->mutex());
  sql::Transaction tx(r.hive->db());
  // Runs inside the transaction, so a partly created path rolls back if a later level fails.
  Node node = createNodes(*r.hive, r.levels);
  tx.commit();
  return Key(root, stripLevels(node.path, loc.hiddenLevels));
}

std::string Key::name() const {
  auto slash = path_.rfind('\\');
  // A path with no backslash is its own name.
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::optional<Key> Key::openSubKey(std::string_view sub) const { return open(root_, joinSub(path_, sub)); }
Key Key::createSubKey(std::string_view sub) const { return create(root_, joinSub(path_, sub)); }

std::optional<Value> Key::value(std::string_view name) const {
  std::string nameFold = fold(name);
  std::optional<Value> found;
  readEach(root_, path_, [&](const Location&, Resolved& r) {
    auto node = findNode(*r.hive, r.levels);
    // Returning false moves on to the machine's side.
    if (!node) return false;
    auto st = r.hive->db().prepare("SELECT kind, data FROM items WHERE node = ? AND fold = ?");
    st.bind(1, node->id).bind(2, nameFold);
    if (st.step()) found = Value{static_cast<ValueKind>(st.integer(0)), st.blob(1)};
    // A value found on the user's side hides the machine's value of the same name.
    return found.has_value();
  });
  return found;
}

void Key::setValue(std::string_view name, const Value& v) const {
  Location loc = writeLocation(root_, path_);
  Resolved r = resolveForWriting(loc);
  std::lock_guard lock(r.hive->mutex());
  sql::Transaction tx(r.hive->db());
  std::optional<Node> node;
  if (root_ == Root::ClassesRoot) node = createNodes(*r.hive, r.levels);  // the merged view may show a key the written side lacks
  else node = findNode(*r.hive, r.levels);
  // On other roots, writing to a key that is missing on the written side throws kKeyDeleted.
  if (!node) keyDeleted(root_, path_);
  // Upsert on (node, fold): an existing value keeps its first spelling of the name, because only
  // kind and data are updated.
  r.hive->db()
      .prepare(
          "INSERT INTO items(node, fold, name, kind, data) VALUES(?, ?, ?, ?, ?) "
          "ON CONFLICT(node, fold) DO UPDATE SET kind = excluded.kind, data = excluded.data")
      .bind(1, node->id).bind(2, fold(name)).bind(3, name).bind(4, static_cast<int64_t>(v.kind)).bind(5, v.data)
      .run();
  tx.commit();
}

bool Key::deleteValue(std::string_view name) const {
  Location loc = writeLocation(root_, path_);
  Resolved r = resolveForWriting(loc);
  std::lock_guard lock(r.hive->mutex());
  sql::Transaction tx(r.hive->db());
  auto node = findNode(*r.hive, r.levels);
  if (!node) return false;
  auto st = r.hive->db().prepare("DELETE FROM items WHERE node = ? AND fold = ? RETURNING 1");
  st.bind(1, node->id).bind(2, fold(name));
  // RETURNING gives one row per deleted value; the first step tells whether any was deleted, and
  // the loop drains the rest so the statement completes.
  bool found = st.step();
  while (st.step()) {
  }
  tx.commit();
  return found;
}

std::vector<std::string> Key::subKeyNames() const {
  std::map<std::string, std::string> byFold;  // first side to show a name gives its spelling
  readEach(root_, path_, [&](const Location&, Resolved& r) {
    auto node = findNode(*r.hive, r.levels);
    if (!node) return false;
    // Both sides are gathered. emplace keeps the first spelling seen, so the user's spelling wins,
    // and the map orders the result by folded name.
    auto st = r.hive->db().prepare("SELECT fold, name FROM nodes WHERE parent = ? ORDER BY fold");
    st.bind(1, node->id);
    while (st.step()) byFold.emplace(st.text(0), st.text(1));
    return false;
  });
  std::vector<std::string> out;
  for (auto& [f, name] : byFold) out.push_back(name);
  return out;
}

std::vector<std::pair<std::string, Value>> Key::values() const {
  std::vector<std::pair<std::string, Value>> out;
  std::unordered_set<std::string> seen;  // a name on the user's side hides the machine's
  readEach(root_, path_, [&](const Location&, Resolved& r) {
    auto node = findNode(*r.hive, r.levels);
    if (!node) return false;
    // Rows come in rowid order per side: the user's values first, then the machine's values that
    // are not hidden.
    auto st = r.hive->db().prepare("SELECT fold, name, kind, data FROM items WHERE node = ? ORDER BY rowid");
    st.bind(1, node->id);
    while (st.step()) {
      if (!seen.insert(st.text(0)).second) continue;
      out.emplace_back(st.text(1), Value{static_cast<ValueKind>(st.integer(2)), st.blob(3)});
    }
    return false;
  });
  return out;
}

bool keyExists(Root root, std::string_view path) { return Key::open(root, path).has_value(); }

namespace {

// Runs `remove` on an existing key of the written side, in one transaction; false when the key
// does not exist.
template <class Remove>
bool deleteWith(Root root, std::string_view path, Remove remove) {
  Location loc = writeLocation(root, path);
  // A path no deeper than its hidden levels is a root: the empty classes-root path maps to
  // Software\Classes (two levels, two hidden) and is refused.
  if (splitPath(loc.path).size() <= loc.hiddenLevels) throw RegistryError(kAccessDenied, "A root key cannot be deleted.");
  // A path that is too deep cannot exist, so it gives false here instead of reaching
  // checkKeyPath's exception.
  if (splitPath(loc.path).size() > kMaxKeyDepth) return false;
  Resolved r = resolveForWriting(loc);
  std::lock_guard lock(r.hive->mutex());
  sql::Transaction tx(r.hive->db());
  auto node = findNode(*r.hive, r.levels);
  if (!node) return false;
  remove(*r.hive, node->id);
  tx.commit();
  return true;
}

}  // namespace

bool deleteKey(Root root, std::string_view path) {
  return deleteWith(root, path, [&](Hive& hive, int64_t node) {
    // Only a leaf key can be deleted this way; its values go before its row.
    if (hasChildren(hive, node))
      throw RegistryError(kHasSubKeys, "The registry key " + std::string(path) + " has sub-keys.");
    hive.db().prepare("DELETE FROM items WHERE node = ?").bind(1, node).run();
    hive.db().prepare("DELETE FROM nodes WHERE id = ?").bind(1, node).run();
  });
}

bool deleteTree(Root root, std::string_view path) {
  return deleteWith(root, path, [](Hive& hive, int64_t node) {
    // The recursive query collects the key and all keys below it; their values are deleted first,
    // then the keys themselves.
    hive.db()
        .prepare(
            "WITH RECURSIVE below(id) AS (SELECT ? UNION ALL SELECT nodes.id FROM nodes JOIN below ON nodes.parent = below.id) "
            "DELETE FROM items WHERE node IN below")
        .bind(1, node)
        .run();
    hive.db()
        .prepare(
            "WITH RECURSIVE below(id) AS (SELECT ? UNION ALL SELECT nodes.id FROM nodes JOIN below ON nodes.parent = below.id) "
            "DELETE FROM nodes WHERE id IN below")
        .bind(1, node)
        .run();
  });
}

std::string integrityCheck(Root root) {
  std::string result = "ok";
  std::vector<HiveId> ids;
  // The classes root checks both hives; each of the other roots checks only its own.
  if (root != Root::LocalMachine) ids.push_back(HiveId::User);
  if (root != Root::CurrentUser) ids.push_back(HiveId::Machine);
  for (HiveId id : ids) {
    Hive* h = hiveFor(id, false);  // a damaged hive throws here, with its path
    if (!h) continue;
    std::lock_guard lock(h->mutex());
    auto st = h->db().prepare("PRAGMA integrity_check");
    std::string lines;
    while (st.step()) lines += (lines.empty() ? "" : "\n") + st.text(0);
    // Any hive that does not report exactly "ok" replaces the result; the last such report wins.
    if (lines != "ok") result = lines;
  }
  return result;
}

// Every root except LocalMachine maps to the user's file.
std::string hivePath(Root hive) { return hiveFile(hive == Root::LocalMachine ? HiveId::Machine : HiveId::User); }

}  // namespace pendrel::registry
