/*
 * Turns command-line words into VARIANT arguments, and values back into terminal text, for the
 * pendrel tool. parseArgument splits off an optional type prefix, converts numbers through
 * VariantChangeType, and hands u16: texts to unescape. displayText emits the same escapes that
 * unescape reads, and only when needsEscapes finds a control character or a lone surrogate.
 * formatValue follows by-reference variants, recurses into arrays, and routes texts through
 * displayText. resolveClass accepts a braced CLSID or a ProgID, and checkRegistryFolder checks the
 * registry folder named by the environment.
 */
#include "arguments.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pendrel/ascii.h"
#include "pendrel/hex_digit.h"
#include "pendrel/number_text.h"
#include "pendrel/text.h"

namespace pendrel::tool {
namespace {

// A type prefix is a word of two or more letters and digits, starting with a letter; a single
// letter before the colon is a drive letter ("C:\Data"), so that word stays a text.
bool isPrefixWord(std::string_view w) {
  // "C" (a drive letter) and "2x" (digit first) are not prefixes.
  if (w.size() < 2 || !ascii::isLetter(w[0])) return false;
  for (char c : w)
    if (!ascii::isLetter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}


}  // namespace

std::u16string unescape(std::string_view text) {
  std::u16string out;
  std::size_t plainStart = 0;
  // Plain runs are converted whole between escapes; an escape starts with an ASCII backslash,
  // which never occurs inside a multibyte UTF-8 sequence.
  auto flushPlain = [&](std::size_t end) { out += text::fromUtf8(text.substr(plainStart, end - plainStart)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    flushPlain(i);
    // A backslash as the last character has no escape letter to read.
    if (i + 1 >= text.size()) throw UsageError("a text ends in a lone backslash (write \\\\ for one)");
    char kind = text[i + 1];
    std::size_t used = 2;
    switch (kind) {
      case '\\': out += u'\\'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case '0': out += u'\0'; break;
      case 'x':
      case 'u': {
        const std::size_t digits = kind == 'x' ? 2 : 4;
        unsigned value = 0;
        for (std::size_t d = 0; d < digits; ++d) {
          // Running off the end counts as a bad digit, so "\x4" at the end of the text is an
          // error.
          int h = i + 2 + d < text.size() ? hexValue(text[i + 2 + d]) : -1;
          if (h < 0)
            throw UsageError("\\" + std::string(1, kind) + " needs " + std::to_string(digits) +
                             " hexadecimal digits in '" + std::string(text) + "'");
          value = value * 16 + static_cast<unsigned>(h);
        }
        // At most 4 hex digits keep the value within 0xFFFF, so the cast loses nothing; lone
        // surrogates pass through as written.
        out += static_cast<char16_t>(value);
        used += digits;
        break;
      }
      default:
        throw UsageError("unknown escape \\" + std::string(1, kind) + " (known: \\\\ \\n \\r \\t \\0 \\xHH \\uHHHH)");
    }
    // With the loop's ++i, this skips the whole escape: for "\x41z", used is 4 and the next plain
    // run starts at 'z'.
    i += used - 1;
    plainStart = i + 1;
  }
  flushPlain(text.size());
  return out;
}

Variant parseArgument(std::string_view word) {
  Variant v;
  auto colon = word.find(':');
  std::string kind;
  // The prefix is lowered, so "I4:5" and "i4:5" both give kind "i4" and rest "5".
  if (colon != std::string_view::npos && isPrefixWord(word.substr(0, colon)))
    kind = ascii::lowered(word.substr(0, colon));
  std::string_view rest = kind.empty() ? word : word.substr(colon + 1);
  // The text goes through a BSTR variant and VariantChangeType with no flags into v; a failure
  // names the prefix, for example "'abc' is not a valid i4 value".
  auto number = [&](VARTYPE vt) {
    Variant text;
    text.vt = VT_BSTR;
    text.bstrVal = text::bstrFromUtf8(rest);
    if (FAILED(VariantChangeType(&v, &text, 0, vt)))
      throw UsageError("'" + std::string(rest) + "' is not a valid " + kind + " value");
  };
  if (kind.empty()) {
    // "null" and "empty" are recognised only without a prefix, so "str:null" sends the text.
    std::string lower = ascii::lowered(word);
    if (lower == "null") {
      v.vt = VT_NULL;
    } else if (lower == "empty") {
      v.vt = VT_EMPTY;
    } else {
      v.vt = VT_BSTR;
      // The whole word is kept, including any colon after a drive letter, as in "C:\Data".
      v.bstrVal = text::bstrFromUtf8(word);
    }
  } else if (kind == "i4" || kind == "long") {
    number(VT_I4);
  } else if (kind == "i2" || kind == "short") {
    number(VT_I2);
  } else if (kind == "i8") {
    number(VT_I8);
  } else if (kind == "r8" || kind == "double") {
    number(VT_R8);
  } else if (kind == "bool") {
    number(VT_BOOL);
  } else if (kind == "str") {
    v.vt = VT_BSTR;
    v.bstrVal = text::bstrFromUtf8(rest);
  } else if (kind == "u16") {
    v.vt = VT_BSTR;
    v.bstrVal = text::allocBstr(unescape(rest));
  } else {
    // Suggests the str: form so a word that only looks like a prefix can still be sent as text.
    throw UsageError("unknown type prefix '" + std::string(word.substr(0, colon + 1)) + "' in '" + std::string(word) +
                     "' (known: i4: i2: i8: r8: bool: str: u16:; write str:" + std::string(word) +
                     " to send it as a text)");
  }
  return v;
}

namespace {

bool needsEscapes(std::u16string_view in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    // These conditions match those under which displayText escapes a character, so a text needing
    // none prints unchanged.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xDC00 && c <= 0xDFFF)) return true;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate counts as paired only when a low one follows; the pair is then skipped as
      // a unit.
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return true;
      ++i;
    }
  }
  return false;
}

}  // namespace

std::string displayText(std::u16string_view in, bool raw) {
  // Paths full of backslashes print as they are; only a text that needs an escape somewhere has
  // its backslashes escaped too, so the u16: form reads every printed text back.
  if (raw || !needsEscapes(in)) return text::toUtf8(in);
  std::u16string plain;
  std::string out;
  // Plain units are converted together, so a surrogate pair kept in plain becomes one UTF-8
  // character.
  auto flush = [&] {
    out += text::toUtf8(plain);
    plain.clear();
  };
  char buf[8];
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      plain += c;
      plain += in[++i];
      continue;
    }
    // The backslash is escaped as well, so unescape reads the printed text back exactly.
    const char* named = c == u'\\' ? "\\\\" : c == u'\n' ? "\\n" : c == u'\r' ? "\\r" : c == u'\t' ? "\\t" : nullptr;
    if (named) {
      flush();
      out += named;
    } else if (high || low) {
      flush();
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      flush();
      // Only values below 0xA0 reach here, so two hex digits suffice, e.g. 0x1B → "\x1B".
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      plain += c;
    }
  }
  flush();
  return out;
}

std::string formatValue(const VARIANT& in, bool raw) {
  const VARIANT* v = &in;
  while (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  if (v->vt & VT_ARRAY) {
    std::string out = "[";
    // out starts as "[" (size 1), so the separator is added from the second element on: "[1, 2]".
    for (const Variant& item : arrayElements(*v)) out += (out.size() > 1 ? ", " : "") + formatValue(item, raw);
    return out + "]";
  }
  switch (v->vt) {
    case VT_EMPTY: return "(empty)";
    case VT_NULL: return "(null)";
    case VT_BSTR: return displayText(text::view(v->bstrVal), raw);
    case VT_BOOL: return v->boolVal ? "True" : "False";
    // 15 significant digits for a double and 7 for a float.
    case VT_R8: return formatGeneral(v->dblVal, 15);
    case VT_R4: return formatGeneral(v->fltVal, 7);
    // A null object pointer prints "(nothing)".
    case VT_DISPATCH: case VT_UNKNOWN: return v->punkVal ? "(object)" : "(nothing)";
    case VT_ERROR: return statusName(v->scode);
    default: {
      Variant text;
      // Other types are shown in their text form when VariantChangeType can produce one, and
      // otherwise by their type number.
      if (SUCCEEDED(VariantChangeType(&text, v, 0, VT_BSTR))) return displayText(text::view(text.bstrVal), raw);
      return "(value of type " + std::to_string(v->vt) + ")";
    }
  }
}

namespace {

// A ProgID: a letter first, then letters, digits, full stops, at most 39 characters.
bool isProgIdText(std::string_view s) {
  // Besides letters, digits and full stops, the loop also accepts underscores.
  if (s.empty() || s.size() > 39 || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
      return false;
  return true;
}

}  // namespace

CLSID resolveClass(const std::string& name) {
  CLSID clsid{};
  // Braced text is parsed as a GUID only; it is never looked up as a ProgID.
  if (name.starts_with("{")) {
    if (!guidFromString(name, clsid)) throw UsageError("'" + name + "' is not a class identifier or ProgID");
    return clsid;
  }
  // A ProgID is checked in form before any registry lookup.
  if (!isProgIdText(name)) throw UsageError("'" + name + "' is not a class identifier or ProgID");
  std::u16string w = text::fromUtf8(name);
  HRESULT hr = CLSIDFromProgID(w.c_str(), &clsid);
  if (FAILED(hr)) {
    // A registry that could not be read (busy, damaged) says why in the record.
    if (auto record = takeErrorRecord(); record && !record->description.empty())
      throw std::runtime_error(text::toUtf8(record->description));
    throw std::runtime_error("no class '" + name + "' is registered: " + statusName(hr));
  }
  return clsid;
}

void checkRegistryFolder() {
  const char* dir = std::getenv("PENDREL_REGISTRY_DIR");
  // An unset or empty variable means there is nothing to check.
  if (!dir || !*dir) return;
  std::error_code ec;
  // The error_code overload makes an unreadable path report false instead of throwing.
  if (!std::filesystem::is_directory(dir, ec))
    throw std::runtime_error(std::string("PENDREL_REGISTRY_DIR names '") + dir +
                             "', which is not an existing folder (create it, or unset the variable)");
}

}  // namespace pendrel::tool
