// The .reg text format: "Windows Registry Editor Version 5.00" (texts of hex(2) and hex(7)
// values in UTF-16LE) on export; that and REGEDIT4 (those texts in Windows-1252) on import.
// Files are written as UTF-8; a UTF-16LE or UTF-8 byte-order mark is honoured on import.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "hive.h"
#include "pendrel/text.h"

namespace pendrel::registry {
namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// Escapes only backslash and double quote, each with a backslash; unquote undoes this by taking
// any character after a backslash literally, so a"b\c becomes "a\"b\\c".
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// UTF-16LE for the file. Bytes of the stored text that are not UTF-8 travel as the lone low
// surrogates U+DC80..U+DCFF, which no UTF-8 text holds, so reading the file back gives the
// very same bytes.
std::vector<uint8_t> utf16leOf(std::string_view utf8, bool terminate) {
  std::vector<uint8_t> out;
  auto unit = [&](uint16_t u) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  };
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c;
    // U8_NEXT moves i past one code point, or past one ill-formed sequence and sets c negative.
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // Each byte of an ill-formed sequence is 0x80 or above and becomes its own unit 0xDC00|byte,
      // so a lone 0xE9 is written as the unit 0xDCE9.
      for (int32_t k = at; k < i; ++k) unit(uint16_t(0xDC00 | s[k]));
    } else if (c > 0xFFFF) {
      unit(uint16_t(U16_LEAD(c)));
      unit(uint16_t(U16_TRAIL(c)));
    } else {
      unit(uint16_t(c));
    }
  }
  // The terminator is one 0x0000 unit, two zero bytes, which the import's strip takes off again.
  if (terminate) unit(0);
  return out;
}

std::string utf8OfUtf16le(const std::vector<uint8_t>& b) {
  std::string out;
  // An odd last byte belongs to no unit and is dropped.
  std::size_t n = b.size() / 2;
  auto at = [&](std::size_t i) { return uint16_t(b[2 * i] | (uint16_t(b[2 * i + 1]) << 8)); };
  for (std::size_t i = 0; i < n; ++i) {
    UChar32 c = at(i);
    if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(at(i + 1))) {
      c = U16_GET_SUPPLEMENTARY(c, at(i + 1));
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out += static_cast<char>(c & 0xFF);
      continue;
    } else if (U16_IS_SURROGATE(c)) {
      // Any other unpaired surrogate becomes U+FFFD.
      c = 0xFFFD;
    }
    uint8_t buf[4];
    int32_t len = 0;
    // buf holds the at most four UTF-8 bytes of one code point.
    U8_APPEND_UNSAFE(buf, len, c);
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
  }
  return out;
}

// A text goes into the file quoted only when reading the quoted form gives it back exactly:
// valid UTF-8 without control characters (a line break would end the line, and with it the
// value, and let the rest of the text stand as lines of its own).
bool quotable(std::string_view text) {
  // Tab is below 0x20 as well, so a text holding a tab is written as hex(1).
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // Ill-formed UTF-8 is refused too, because it would not read back as the same bytes.
    if (c < 0) return false;
  }
  return true;
}

// Names have no hexadecimal form in the file; one with a line break cannot be written.
const std::string& checkedName(const std::string& name, const char* what) {
  // Only the part before the first line break goes into the message, followed by "...".
  if (name.find_first_of("\r\n") != std::string::npos)
    throw RegistryError(kInvalidParameter, std::string("The ") + what + " \"" + name.substr(0, name.find_first_of("\r\n")) +
                                               "...\" holds a line break and cannot be written to a registry file.");
  return name;
}

// Writes "hex(N):aa,bb,..." wrapped to lines of at most 80 characters, as the platform does.
std::string hexData(const std::string& prefix, const std::vector<uint8_t>& bytes) {
  std::string out = prefix;
  // lineLen counts the characters of the current output line, the prefix included.
  std::size_t lineLen = out.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
    lineLen += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      ++lineLen;
      // With "hex:" the first line breaks after 25 bytes (4 + 25 × 3 = 79, plus the backslash
      // makes 80). A continuation line starts at 2 and also takes 25 bytes, reaching 77, or 78
      // with the backslash.
      if (lineLen > 76) {
        out += "\\\r\n  ";
        lineLen = 2;
      }
    }
  }
  return out;
}

std::string valueText(const Value& v) {
  switch (v.kind) {
    case ValueKind::String:
      // A text that cannot be quoted still keeps its kind through the hex(1) form, with its
      // terminator.
      if (quotable(v.text())) return quote(v.text());
      return hexData("hex(1):", utf16leOf(v.text(), true));
    case ValueKind::Dword: {
      char buf[20];
      // Always eight digits, zero-padded, so 255 is written as dword:000000ff.
      std::snprintf(buf, sizeof buf, "dword:%08x", v.asDword());
      return buf;
    }
    case ValueKind::Binary: return hexData("hex:", v.data);
    case ValueKind::ExpandString: return hexData("hex(2):", utf16leOf(v.text(), true));
    // Each text carries its own terminator and one more zero unit ends the list, so {"a","b"}
    // becomes 61,00,00,00,62,00,00,00,00,00.
    case ValueKind::MultiString: {
      std::vector<uint8_t> bytes;
      for (const std::string& t : v.texts()) {
        auto part = utf16leOf(t, true);
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
      bytes.insert(bytes.end(), {0, 0});
      return hexData("hex(7):", bytes);
    }
    default: {
      char buf[24];
      // The kind number is written in hexadecimal, so kind 11 gives "hex(b):".
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.kind));
      return hexData(buf, v.data);
    }
  }
}

void exportKey(const Key& key, std::string& out) {
  // A root with an empty path is written as its root name alone.
  out += "[" + std::string(rootName(key.root())) + (key.path().empty() ? "" : "\\" + checkedName(key.path(), "registry key")) + "]\r\n";
  for (const auto& [name, value] : key.values())
    out += (name.empty() ? std::string("@") : quote(checkedName(name, "value name"))) + "=" + valueText(value) + "\r\n";
  // A blank line follows each key's values, and its subkeys are written after it, depth first.
  out += "\r\n";
  for (const std::string& sub : key.subKeyNames())
    if (auto child = key.openSubKey(sub)) exportKey(*child, out);
}

// ---- Import ----------------------------------------------------------------------------------
[[noreturn]] void bad(std::size_t line, const std::string& why) {
  // The line number is the one where the logical line began, before continuation lines were
  // joined.
  throw RegistryError(kInvalidParameter, "Line " + std::to_string(line) + " of the registry file: " + why);
}

std::string decodeFile(std::string_view raw) {
  // After the UTF-16LE mark the bytes are read as little-endian pairs; an odd last byte is
  // dropped.
  if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE) {
    std::u16string w;
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
      w += char16_t(uint8_t(raw[i]) | (uint16_t(uint8_t(raw[i + 1])) << 8));
    return text::toUtf8(w);
  }
  // Without a UTF-16LE mark, the bytes after an optional UTF-8 mark are used as they stand.
  if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  return std::string(raw);
}

// Reads a quoted text starting at s[i] == '"'; leaves i after the closing quote.
std::string unquote(const std::string& s, std::size_t& i, std::size_t line) {
  std::string out;
  for (++i; i < s.size(); ++i) {
    // A backslash escapes any following character, so \n yields the letter n. A backslash in the
    // last position is kept literally and leaves the text unclosed.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '"') {
      ++i;
      return out;
    } else {
      out += s[i];
    }
  }
  bad(line, "a quoted text is not closed");
}

std::vector<uint8_t> parseHexBytes(std::string_view s, std::size_t line) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : s) {
    // Commas, spaces and tabs only separate bytes, so "a,,b" and "0a, 0b" both give 0A 0B.
    if (c == ',' || c == ' ' || c == '\t') {
      if (!digits.empty()) {
        if (digits.size() > 2) bad(line, "a hexadecimal byte has more than two digits");
        // digits holds one or two hexadecimal digits here, so stoul cannot fail.
        out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
        digits.clear();
      }
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else {
      bad(line, std::string("unexpected character '") + c + "' in hexadecimal data");
    }
  }
  // The last byte has no separator after it.
  if (!digits.empty()) {
    if (digits.size() > 2) bad(line, "a hexadecimal byte has more than two digits");
    out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
  }
  return out;
}

std::string textFromBytes(const std::vector<uint8_t>& b, bool utf16) {
  // REGEDIT4 texts are single bytes, converted from Windows-1252.
  if (!utf16) return text::ansiToUtf8(std::string(b.begin(), b.end()));
  return utf8OfUtf16le(b);
}

Value parseValue(const std::string& data, bool version5, std::size_t line) {
  if (!data.empty() && data[0] == '"') {
    std::size_t i = 0;
    std::string t = unquote(data, i, line);
    // After the closing quote only spaces and tabs may follow.
    if (data.find_first_not_of(" \t", i) != std::string::npos) bad(line, "text after a quoted value");
    // In a version 5 file decodeFile has already produced UTF-8.
    return Value::string(version5 ? t : text::ansiToUtf8(t));
  }
  // rfind with position 0 tests only whether data starts with "dword:".
  if (data.rfind("dword:", 0) == 0) {
    std::string digits = data.substr(6);
    // With at most eight hexadecimal digits the number always fits in 32 bits.
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      bad(line, "a dword needs one to eight hexadecimal digits");
    return Value::dword(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)));
  }
  if (data.rfind("hex", 0) == 0) {
    std::size_t colon = data.find(':');
    if (colon == std::string::npos) bad(line, "hexadecimal data lacks its ':'");
    // A bare "hex:" gives kind 3.
    uint32_t kind = 3;
    // For "hex(7):" the tag is "(7)".
    std::string tag = data.substr(3, colon - 3);
    if (!tag.empty()) {
      if (tag.size() < 3 || tag.front() != '(' || tag.back() != ')') bad(line, "malformed hex(kind)");
      try {
        kind = static_cast<uint32_t>(std::stoul(tag.substr(1, tag.size() - 2), nullptr, 16));
      } catch (const std::exception&) {
        bad(line, "malformed hex(kind)");
      }
    }
    std::vector<uint8_t> bytes = parseHexBytes(std::string_view(data).substr(colon + 1), line);
    // The text's one terminator goes; NUL characters before it belong to the text.
    auto strip = [&](std::size_t unit) {
      // Exactly one all-zero unit is removed, so the version 5 hex(2) bytes 61,00,00,00 leave
      // 61,00, the text "a".
      if (bytes.size() >= unit && std::all_of(bytes.end() - unit, bytes.end(), [](uint8_t b) { return b == 0; }))
        bytes.resize(bytes.size() - unit);
    };
    // A unit is one UTF-16LE code unit in version 5 and one byte in REGEDIT4.
    std::size_t unit = version5 ? 2 : 1;
    if (kind == 1 || kind == 2) {
      strip(unit);
      std::string t = textFromBytes(bytes, version5);
      return kind == 1 ? Value::string(t) : Value::expandString(t);
    }
    if (kind == 7) {
      std::vector<std::string> texts;
      std::vector<uint8_t> cur;
      // An odd last byte in version 5 fits no unit and is skipped.
      for (std::size_t i = 0; i + unit <= bytes.size(); i += unit) {
        bool zero = bytes[i] == 0 && (unit == 1 || bytes[i + 1] == 0);
        if (zero) {
          // A zero unit with nothing collected is the list's closing terminator and ends the scan;
          // any texts after it are ignored.
          if (cur.empty()) break;
          texts.push_back(textFromBytes(cur, version5));
          cur.clear();
        } else {
          cur.insert(cur.end(), bytes.begin() + i, bytes.begin() + i + unit);
        }
      }
      // A last text without its terminator is still kept.
      if (!cur.empty()) texts.push_back(textFromBytes(cur, version5));
      return Value::multiString(texts);
    }
    // Any other kind keeps its bytes unchanged.
    return Value{static_cast<ValueKind>(kind), bytes};
  }
  bad(line, "unknown value form");
}

}  // namespace

std::string exportKeys(Root root, std::string_view path) {
  auto key = Key::open(root, path);
  if (!key) throw RegistryError(kFileNotFound, "The registry key " + std::string(rootName(root)) + "\\" + std::string(path) + " does not exist.");
  // A blank line separates the header from the first key, as the platform writes it.
  std::string out = std::string(kHeader5) + "\r\n\r\n";
  exportKey(*key, out);
  return out;
}

namespace {

// Whether a line is a value in hexadecimal form that goes on in the next line. Only such a
// value continues; a comment, a key line or a quoted text ending in "\" does not.
bool continuesHexValue(const std::string& l) {
  if (l.empty() || l.back() != '\\' || l[0] == ';' || l[0] == '[') return false;
  std::size_t p;
  if (l[0] == '@') {
    p = 1;
  } else if (l[0] == '"') {
    // Escaped characters are skipped, so \" inside a name does not end it.
    for (p = 1; p < l.size() && l[p] != '"'; ++p)
      if (l[p] == '\\') ++p;
    if (p >= l.size()) return false;
    ++p;
  } else {
    return false;
  }
  p = l.find_first_not_of(" \t", p);
  if (p == std::string::npos || l[p] != '=') return false;
  p = l.find_first_not_of(" \t", p + 1);
  // Only a line whose data starts with "hex" may continue on the next line.
  return p != std::string::npos && l.compare(p, 3, "hex") == 0;
}

}  // namespace

std::size_t importKeys(std::string_view raw) {
  std::string textAll = decodeFile(raw);
  // Join continued lines first, remembering where each logical line began.
  std::vector<std::pair<std::size_t, std::string>> lines;
  std::size_t lineNo = 0;
  std::string pending;
  std::size_t pendingLine = 0;
  std::size_t pos = 0;
  // The <= gives one more pass for text after the last '\n', even when that text is empty; pos is
  // then set past the end to stop.
  while (pos <= textAll.size()) {
    std::size_t nl = textAll.find('\n', pos);
    std::string l = textAll.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? textAll.size() + 1 : nl + 1;
    ++lineNo;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (pending.empty()) pendingLine = lineNo;
    std::size_t first = l.find_first_not_of(" \t");
    // Leading blanks are cut, so the indented "  aa,bb" of a continuation line joins with no
    // spaces in between.
    l = first == std::string::npos ? std::string() : l.substr(first);
    // After the first line, a logical line goes on while its lines end in a backslash.
    bool continues = !l.empty() && l.back() == '\\' && (!pending.empty() || continuesHexValue(l));
    if (continues) {
      pending += l.substr(0, l.size() - 1);
      continue;
    }
    lines.emplace_back(pendingLine, pending + l);
    pending.clear();
  }
  if (!pending.empty()) lines.emplace_back(pendingLine, pending);  // a value continued at the very end

  std::size_t i = 0;
  while (i < lines.size() && lines[i].second.empty()) ++i;
  if (i == lines.size()) throw RegistryError(kInvalidParameter, "The registry file is empty.");
  bool version5;
  if (lines[i].second == kHeader5) version5 = true;
  else if (lines[i].second == kHeader4) version5 = false;
  else throw RegistryError(kInvalidParameter, "The registry file does not start with \"" + std::string(kHeader5) + "\" or \"REGEDIT4\".");

  // The first pass only reads, so a malformed file changes nothing; the second applies every
  // line in one transaction per hive, so the file is applied whole or not at all.
  auto run = [&](bool apply) {
    std::optional<Key> current;
    // known means a key line has been seen that does not delete; deleted means the last key line
    // deleted its key.
    bool known = false, deleted = false;
    std::size_t changes = 0;
    for (std::size_t k = i + 1; k < lines.size(); ++k) {
      const auto& [no, l] = lines[k];
      // A comment is recognised only when ';' is the first non-blank character of the line.
      if (l.empty() || l[0] == ';') continue;
      if (l[0] == '[') {
        if (l.back() != ']') bad(no, "a key line must end with ']'");
        std::string full = l.substr(1, l.size() - 2);
        // [-root\path] deletes the key and everything under it.
        bool remove = !full.empty() && full[0] == '-';
        if (remove) full.erase(0, 1);
        std::size_t slash = full.find('\\');
        auto root = rootFromName(full.substr(0, slash));
        if (!root) bad(no, "unknown root key in [" + full + "]");
        // A key line without a backslash names the root itself, with an empty path.
        std::string path = slash == std::string::npos ? "" : full.substr(slash + 1);
        try {
          checkKeyPath(path);
        } catch (const RegistryError& e) {
          // The path error is raised again with the line number added.
          bad(no, e.what());
        }
        current.reset();
        known = !remove;
        deleted = remove;
        if (remove) {
          // A deletion counts only when it is applied and deleteTree reports a removal.
          if (apply && deleteTree(*root, path)) ++changes;
        } else {
          if (apply) current = Key::create(*root, path);
          ++changes;
        }
        continue;
      }
      // This check comes first, so a value under a deleted key gets its own message and not
      // "before any key".
      if (deleted) bad(no, "a value stands under a key that the file deletes");
      if (!known) bad(no, "a value stands before any key");
      std::string name;
      std::size_t p = 0;
      if (l[0] == '@') {
        p = 1;
      } else if (l[0] == '"') {
        name = unquote(l, p, no);
        // REGEDIT4 names are converted from Windows-1252 the same way as their texts.
        if (!version5) name = text::ansiToUtf8(name);
      } else {
        bad(no, "a value line must start with '@' or a quoted name");
      }
      std::size_t eq = l.find_first_not_of(" \t", p);
      if (eq == std::string::npos || l[eq] != '=') bad(no, "'=' expected after the value name");
      std::string data = l.substr(eq + 1);
      std::size_t first = data.find_first_not_of(" \t");
      data = first == std::string::npos ? "" : data.substr(first);
      std::optional<Value> value;
      // The data "-" deletes the named value.
      if (data != "-") value = parseValue(data, version5, no);
      if (apply) {
        // current is set here, because known is true only after a key line that called Key::create
        // in this pass.
        if (value) current->setValue(name, *value);
        else current->deleteValue(name);
      }
      ++changes;
    }
    return changes;
  };
  // The first pass throws on the first malformed line, before any change is made.
  run(false);
  WriteBatch batch;
  std::size_t changes = run(true);
  // commit is reached only after every line has been applied without an exception.
  batch.commit();
  return changes;
}

}  // namespace pendrel::registry
