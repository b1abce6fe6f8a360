/*
 * Checks the request-address helpers. It covers template expansion into six request values in two
 * placeholder forms, brace {n} and percent %n:s. It also covers the two-way mapping between action
 * numbers and their names, the command and data-kind words, and building a custom template from a
 * base address and getting that address back.
 */
#include <gtest/gtest.h>

#include "links/tovrin_request.h"

using namespace pendrel::links;

namespace {

// Six values at indices 0 to 5; any index outside that range expands to nothing, as the {6} and
// %9:s rows show.
const RequestValues kValues = {"X1", "X1b", "TOPIC", "Prod", "7.1", "abc"};

struct TemplateCase {
  const char* pattern;
  const char* expanded;
};

}  // namespace

TEST(ExpandTemplate, Placeholders) {
  // Each row is traced against kValues: in %3s the digits before the s are the index, giving Prod;
  // %% yields one percent sign; and brace forms with no usable index, such as {x}, {-1} and {},
  // vanish entirely.
  const TemplateCase cases[] = {
      {"B?CODE={1}&SOURCE={3}&VERSION={4}&COMMAND={2}&DATA={5}",
       "B?CODE=X1b&SOURCE=Prod&VERSION=7.1&COMMAND=TOPIC&DATA=abc"},
      {"{0}", "X1"},
      {"a{6}b{x}c{-1}d{}e", "abcde"},
      {"%9:s|%0:s|%3s|%5s", "|X1|Prod|abc"},
      {"100%%", "100%"},
      {"%%%0:s%%", "%X1%"},
      {"%1:xyzs!", "X1b!"},          // the text before ":" is the index, the rest up to "s" is consumed
      {"%2", "TOPIC"},               // a placeholder running to the end
      {"%", ""},
      {"{4", "7.1"},                 // an unclosed brace runs to the end
      {"{3}{3}", "ProdProd"},
      {"%x:s{ 1}{01}", "X1b"},       // not a number, blank inside, a leading zero reads as 1
      {"plain text", "plain text"},
  };
  // The pattern is streamed into the failure message so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(ExpandTemplate(c.pattern, kValues), c.expanded) << c.pattern;
}

TEST(ExpandTemplate, ValuesGoInUnescaped) {
  // These values hold template syntax and URL-reserved characters; the expected text shows they
  // are inserted as they are, neither encoded nor expanded a second time.
  const RequestValues raw = {"a b&c", "a b&c", "W", "%0:s", "{1}", "é"};
  EXPECT_EQ(ExpandTemplate("{0}|{3}|{4}|{5}", raw), "a b&c|%0:s|{1}|é");
}

TEST(TovrinWords, ActionsAndDataKinds) {
  const char* texts[] = {"None", "Text", "Structure", "Search", "Topic", "Home", "Login", "ReIndex", "Support"};
  const char* words[] = {"TEXT", "STRUCTURE", "SEARCH", "TOPIC", "HOME", "LOGIN", "REINDEX", "SUPPORT"};
  // Indices 0 to 8 map both ways between number and name, with 0 as None.
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(actionToString(i), texts[i]);
    EXPECT_EQ(stringToAction(texts[i]), i);
  }
  // Only actions 1 to 8 have a command word; 0 and numbers out of range give a false value,
  // checked below.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(actionWord(i), words[i - 1]);
  EXPECT_EQ(actionToString(9), "None");
  EXPECT_EQ(actionToString(-1), "None");
  // Name lookup ignores case, and an unknown or empty name falls back to 0.
  EXPECT_EQ(stringToAction("reindex"), 7);
  EXPECT_EQ(stringToAction("Index"), 0);
  EXPECT_EQ(stringToAction(""), 0);
  EXPECT_FALSE(actionWord(0));
  EXPECT_FALSE(actionWord(9));
  EXPECT_FALSE(actionWord(-1));
  // Data kinds run from 1 to 3; 0 and 4 have no word.
  EXPECT_EQ(dataWord(1), "TOPICDATA");
  EXPECT_EQ(dataWord(2), "STRUCTUREDATA");
  EXPECT_EQ(dataWord(3), "CONTENTDATA");
  EXPECT_FALSE(dataWord(0));
  EXPECT_FALSE(dataWord(4));
}

TEST(CustomTemplate, BaseAddressRoundTrip) {
  // customTemplate appends the fixed query of placeholders 1 to 5 to the base; baseAddressOf cuts
  // at the question mark, so a text without one comes back whole and one starting with it gives an
  // empty string.
  EXPECT_EQ(customTemplate("http://h/tv"), "http://h/tv?CODE={1}&SOURCE={3}&VERSION={4}&COMMAND={2}&DATA={5}");
  EXPECT_EQ(baseAddressOf(customTemplate("http://h/tv")), "http://h/tv");
  EXPECT_EQ(baseAddressOf("http://h/tv"), "http://h/tv");
  EXPECT_EQ(baseAddressOf("?x"), "");
}
