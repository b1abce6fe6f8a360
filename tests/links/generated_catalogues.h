// Catalogue bodies (the content of the document element) that tests generate rather than store:
// deep nesting, references that fan out, and sections with many links.
#pragma once

#include <string>

namespace pendrel::test {

// One link at the bottom of `levels` nested folders, all under the "*" section.
inline std::string deepCatalogue(int levels) {
  std::string body = R"(<section id="*">)";
  for (int i = 0; i < levels; ++i) body += R"(<section id="s" title="L">)";
  body += R"(<item id="bottom" title="Bottom" type="exec" data="x"/>)";
  for (int i = 0; i <= levels; ++i) body += "</section>";
  return body;
}

// Sections D1..Dn, each with one link of its own and two references to the next; the "*"
// section names D1 twice. Walked once per path, the last section is reached 2^n times.
inline std::string diamondCatalogue(int sections) {
  auto name = [](int i) { return "D" + std::to_string(i); };
  std::string body = R"(<section id="*"><item id="a" type="also" data="D1"/><item id="b" type="also" data="D1"/>)"
                     "</section>";
  for (int i = 1; i <= sections; ++i) {
    body += R"(<section id=")" + name(i) + R"("><item id="own)" + std::to_string(i) + R"(" title="Link )" +
            std::to_string(i) + R"(" type="exec" data="x"/>)";
    if (i < sections)
      body += R"(<item id="a" type="also" data=")" + name(i + 1) + R"("/><item id="b" type="also" data=")" +
              name(i + 1) + R"("/>)";
    body += "</section>";
  }
  return body;
}

// Sections F1..Fn, each holding two folders that both name the next section; Fn holds one link.
// The "*" section names F1. The tree has 2^n copies of the link.
inline std::string fanCatalogue(int sections) {
  auto name = [](int i) { return "F" + std::to_string(i); };
  std::string body = R"(<section id="*"><item id="a" type="also" data="F1"/></section>)";
  for (int i = 1; i < sections; ++i) {
    const std::string next = name(i + 1);
    body += R"(<section id=")" + name(i) + R"("><section id="x" title="X"><item id="a" type="also" data=")" + next +
            R"("/></section><section id="y" title="Y"><item id="a" type="also" data=")" + next +
            R"("/></section></section>)";
  }
  return body + R"(<section id=")" + name(sections) + R"("><item id="l" title="Link" type="exec" data="x"/></section>)";
}

// `links` links of distinct ids in the one "*" section.
inline std::string wideCatalogue(int links) {
  std::string body = R"(<section id="*">)";
  for (int i = 0; i < links; ++i)
    body += R"(<item id="l)" + std::to_string(i) + R"(" title="Link" type="exec" data="x"/>)";
  return body + "</section>";
}

// `folders` folders of distinct ids and titles in the one "*" section, each with one link.
inline std::string wideFolders(int folders) {
  std::string body = R"(<section id="*">)";
  for (int i = 0; i < folders; ++i)
    body += R"(<section id="f)" + std::to_string(i) + R"(" title="Folder )" + std::to_string(i) +
            R"("><item id="l" title="Link" type="exec" data="x"/></section>)";
  return body + "</section>";
}

}  // namespace pendrel::test
