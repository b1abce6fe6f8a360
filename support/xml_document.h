// The one place that speaks to pugixml's parser: a whole XML document parsed from bytes, with
// pugixml's statuses and its leniencies turned into our errors.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace pendrel::support {

class XmlDocument {
 public:
  // Parses `bytes` (UTF-8, UTF-16 or UTF-32 with a byte order mark, or an 8-bit Western
  // encoding named in the XML declaration). Raises Error "not well-formed XML: ..." when the
  // document does not parse, has no element or more than one at the top, has text outside its
  // element, or repeats an attribute within one element.
  explicit XmlDocument(std::string bytes);
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  pugi::xml_node documentElement() const { return doc_.document_element(); }

 private:
  std::string bytes_;  // the parser works in place: the nodes point into this buffer
  pugi::xml_document doc_;
};

}  // namespace pendrel::support
