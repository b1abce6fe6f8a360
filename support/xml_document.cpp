#include "support/xml_document.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "pendrel/text.h"
#include "pendrel/western_case.h"
#include "support/named_list.h"

namespace pendrel::support {
namespace {

[[noreturn]] void malformed(const std::string& why) { throw Error("not well-formed XML: " + why); }

// The encoding named by an XML declaration at the very start of the bytes, lower-cased; empty
// when there is no declaration or it names none.
std::string declaredEncoding(std::string_view b) {
  if (b.substr(0, 5) != "<?xml") return {};
  const std::string_view decl = b.substr(0, b.find("?>"));
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  auto skipBlanks = [&] {
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
  };
  skipBlanks();
  if (at >= decl.size() || decl[at] != '=') return {};
  ++at;
  skipBlanks();
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
  const std::size_t end = decl.find(decl[at], at + 1);
  if (end == std::string_view::npos) return {};
  std::string name(decl.substr(at + 1, end - at - 1));
  for (char& c : name) c = westernLowerByte(c);
  return name;
}

// 8-bit Western encodings read as Windows-1252, which holds every printable character of the
// others (as web browsers read them too).
bool isWestern8Bit(const std::string& encoding) {
  static const char* const kNames[] = {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
                                       "latin1",       "latin-1", "l1",        "us-ascii",  "ascii"};
  return std::find(std::begin(kNames), std::end(kNames), encoding) != std::end(kNames);
}

// pugixml takes some documents that are not well-formed; those are refused here. Parsed as a
// fragment, the document keeps the text outside its element, so that it can be refused too.
void checkStructure(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_element) ++elements;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) malformed("text outside the document element");
  }
  if (elements == 0) malformed("no document element");
  if (elements > 1) malformed("more than one document element");

  // Every element, without recursion: documents may nest deeper than the stack allows.
  std::vector<std::string_view> names;
  for (pugi::xml_node n = doc; n;) {
    if (n.type() == pugi::node_element && n.first_attribute() != n.last_attribute()) {
      names.clear();
      for (pugi::xml_attribute a : n.attributes()) names.emplace_back(a.name());
      std::sort(names.begin(), names.end());
      auto twice = std::adjacent_find(names.begin(), names.end());
      if (twice != names.end()) malformed("attribute \"" + std::string(*twice) + "\" repeated in <" + n.name() + ">");
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
}

}  // namespace

XmlDocument::XmlDocument(std::string bytes) : bytes_(std::move(bytes)) {
  pugi::xml_encoding encoding = pugi::encoding_auto;
  if (isWestern8Bit(declaredEncoding(bytes_))) {
    bytes_ = text::ansiToUtf8(bytes_);
    encoding = pugi::encoding_utf8;
  }
  const pugi::xml_parse_result result =
      doc_.load_buffer_inplace(bytes_.data(), bytes_.size(), pugi::parse_default | pugi::parse_fragment, encoding);
  if (!result) malformed(std::string(result.description()) + " at offset " + std::to_string(result.offset));
  checkStructure(doc_);
}

}  // namespace pendrel::support
