/*
 * Round-trips the registry through .reg file text with exportKeys and importKeys, each test using
 * fresh ScopedRegistry sandboxes so an export is imported into an empty store. The cases cover
 * every value kind, both file headers, key and value deletions, escaping of arbitrary bytes,
 * refusal of malformed files, all-or-nothing import, and error messages that name the line at
 * fault.
 */
#include <gtest/gtest.h>

#include "pendrel/registry.h"
#include "harness/sandbox.h"

using namespace pendrel::registry;
using pendrel::test::ScopedRegistry;

TEST(RegFile, ExportThenImportRestoresEverything) {
  std::string exported;
  std::vector<std::pair<std::string, Value>> values;
  {
    // The source sandbox ends with this block, so the import below meets none of these keys.
    ScopedRegistry source("export");
    Key k = Key::create(Root::CurrentUser, "Software\\Nelvoran\\Tool");
    k.setValue("", Value::string("default \"quoted\" C:\\path"));
    k.setValue("Count", Value::dword(42));
    k.setValue("Path", Value::expandString("%HOME%/caf\xC3\xA9"));
    k.setValue("List", Value::multiString({"a", "b"}));
    k.setValue("Blob", Value::binary(std::vector<uint8_t>(100, 0xAB)));  // wraps over lines
    k.setValue("Big", Value::qword(1ull << 40));
    k.createSubKey("Child").setValue("x", Value::string("y"));
    // Captured before export so the imported key can be compared with exactly what was written, in
    // the order values() reports.
    values = k.values();
    exported = exportKeys(Root::CurrentUser, "Software\\Nelvoran");
  }
  EXPECT_EQ(exported.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  ScopedRegistry target("import");
  // The count must only be positive here; ImportIsOneTransaction shows 5,000 keys with one value
  // each counting 10000.
  EXPECT_GT(importKeys(exported), 0u);
  auto k = Key::open(Root::CurrentUser, "Software\\Nelvoran\\Tool");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->values(), values);
  EXPECT_EQ(Key::open(Root::CurrentUser, "Software\\Nelvoran\\Tool\\Child")->value("x")->text(), "y");
}

TEST(RegFile, Regedit4AndDeletions) {
  ScopedRegistry sandbox("regedit4");
  Key::create(Root::LocalMachine, "Old\\Stale");
  Key::create(Root::LocalMachine, "Keep").setValue("drop", Value::dword(1));
  // A bracketed path with a leading minus deletes the key, Old\Stale included; a value set to a
  // bare minus deletes that value; quoted text in a REGEDIT4 file is read as Windows-1252, not
  // UTF-8.
  const std::string text =
      "REGEDIT4\r\n\r\n"
      "; a comment\r\n"
      "[-HKEY_LOCAL_MACHINE\\Old]\r\n"
      "[HKEY_LOCAL_MACHINE\\Keep]\r\n"
      "\"drop\"=-\r\n"
      "\"ansi\"=\"caf\xE9\"\r\n"
      "\"exp\"=hex(2):25,48,4f,4d,45,25,00\r\n";
  importKeys(text);
  EXPECT_FALSE(keyExists(Root::LocalMachine, "Old"));
  auto keep = Key::open(Root::LocalMachine, "Keep");
  EXPECT_FALSE(keep->value("drop"));
  EXPECT_EQ(keep->value("ansi")->text(), "caf\xC3\xA9");  // Windows-1252 on the way in
  // hex(2) is the expandable-string kind; its NUL-terminated bytes become the expandable string
  // shown, terminator dropped.
  EXPECT_EQ(keep->value("exp"), Value::expandString("%HOME%"));
}

TEST(RegFile, AMalformedFileChangesNothing) {
  ScopedRegistry sandbox("malformed");
  // Each text breaks a different rule: empty input, no header, an unknown root, a value before any
  // key, a dword wider than 32 bits, bad hex digits, a garbled name and value, an unclosed
  // bracket, an unfinished hex kind.
  const std::string bad[] = {
      "",
      "not a registry file\r\n",
      "REGEDIT4\r\n[HKEY_NOWHERE\\x]\r\n",
      "REGEDIT4\r\n\"value\"=\"before any key\"\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"n\"=dword:123456789\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"n\"=hex:zz\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"n=\"unclosed\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"n\"=hex(\r\n",
  };
  for (const std::string& text : bad) {
    EXPECT_THROW(importKeys(text), RegistryError) << text;
    // A refused file must leave no key behind, even when its error comes after a key header that
    // would create A.
    EXPECT_FALSE(keyExists(Root::CurrentUser, "A")) << "a failed import wrote something: " << text;
  }
}

namespace {

// All 256 byte values, NUL included, in one string.
std::string text256() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

}  // namespace

TEST(RegFile, EveryTextReadsBackExactlyAsExported) {
  std::vector<std::pair<std::string, Value>> cases;
  // One value per byte, framed by a and z so the byte never sits at either end.
  for (int b = 0; b < 256; ++b)
    cases.emplace_back("byte " + std::to_string(b), Value::string(std::string("a") + static_cast<char>(b) + "z"));
  cases.emplace_back("all bytes", Value::string(text256()));
  // substr(1) drops the leading NUL byte for the expandable kind.
  cases.emplace_back("all bytes, expanded", Value::expandString(text256().substr(1)));
  cases.emplace_back("list of odd texts", Value::multiString({"line\r\nbreak", "\xFF\xFE", "caf\xC3\xA9 \xF0\x9F\x98\x80"}));
  // Trailing NULs must survive, so the string's length, not a terminator, bounds the value.
  cases.emplace_back("ends in NUL", Value::string(std::string("x\0\0", 3)));
  std::string longText;
  // Every third line ends in CR LF, tab, quote and backslash, the others in a bare LF, mixing line
  // breaks with characters the quoted text form has to escape.
  for (int i = 0; i < 20000; ++i) longText += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n\t\"\\");
  cases.emplace_back("long text", Value::string(longText));
  cases.emplace_back("long plain text", Value::string(std::string(100000, 'q') + "\\\""));
  // Value names must also come back exactly, including quotes, a backslash, a control byte, a tab
  // and a high byte.
  cases.emplace_back(std::string("name \"with\" \\ \x01\t\xFF bytes"), Value::string("v"));

  std::string exported;
  {
    ScopedRegistry source("escape-out");
    Key k = Key::create(Root::CurrentUser, "Texts");
    for (const auto& [name, v] : cases) k.setValue(name, v);
    exported = exportKeys(Root::CurrentUser, "Texts");
  }
  ScopedRegistry target("escape-in");
  importKeys(exported);
  auto k = Key::open(Root::CurrentUser, "Texts");
  ASSERT_TRUE(k);
  // Checking the count as well as each value catches values the import invented, not only ones it
  // lost.
  EXPECT_EQ(k->values().size(), cases.size());
  for (const auto& [name, v] : cases) EXPECT_EQ(k->value(name), v) << name;
}

TEST(RegFile, ATextWithLineBreaksCannotInjectKeys) {
  const std::string clsid = "{0F6D8D3C-1F4C-4F53-9C3B-0C1D2E3F4A5B}";
  // The text closes the quote, starts new lines and opens a class key header, so if written as
  // plain quoted text it would turn into a key on import.
  const std::string crafted = "x\"\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32]\r\n@=\"/tmp/evil.so";
  std::string exported;
  {
    ScopedRegistry source("inject-out");
    Key::create(Root::CurrentUser, "Software\\Notes").setValue("note", Value::string(crafted));
    exported = exportKeys(Root::CurrentUser, "Software\\Notes");
  }
  EXPECT_EQ(exported.find("evil"), std::string::npos) << "the text went out as hexadecimal data";
  ScopedRegistry target("inject-in");
  importKeys(exported);
  // The key the text spells out must not appear in the importing sandbox, while the value itself
  // comes back byte for byte.
  EXPECT_FALSE(keyExists(Root::ClassesRoot, "CLSID\\" + clsid));
  EXPECT_EQ(Key::open(Root::CurrentUser, "Software\\Notes")->value("note"), Value::string(crafted));

  // Names have no escaped form: one with a line break is refused, not written.
  Key::create(Root::CurrentUser, "Names").setValue("a\nb", Value::dword(1));
  EXPECT_THROW(exportKeys(Root::CurrentUser, "Names"), RegistryError);
  Key::create(Root::CurrentUser, "Keys\\a\r\nb");
  // A key path containing CR LF is refused on export the same way.
  EXPECT_THROW(exportKeys(Root::CurrentUser, "Keys"), RegistryError);
}

TEST(RegFile, ImportIsOneTransaction) {
  ScopedRegistry sandbox("atomic");
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  // 5,000 keys with one dword value each.
  for (int i = 0; i < 5000; ++i) text += "[HKEY_CURRENT_USER\\Batch\\K" + std::to_string(i) + "]\r\n\"v\"=dword:00000001\r\n";
  // Well formed, but refused while applying: after 5,000 keys the file deletes a root.
  const std::string failing = text + "[-HKEY_CURRENT_USER]\r\n";
  // The throw must undo the 5,000 keys already applied, leaving no Batch key at all.
  EXPECT_THROW(importKeys(failing), RegistryError);
  EXPECT_FALSE(keyExists(Root::CurrentUser, "Batch")) << "a failed import left part of the file applied";
  // The same text without the last line imports fully; 10000 covers 5,000 keys and their 5,000
  // values.
  EXPECT_EQ(importKeys(text), 10000u);
  EXPECT_EQ(Key::open(Root::CurrentUser, "Batch")->subKeyNames().size(), 5000u);
  EXPECT_EQ(Key::open(Root::CurrentUser, "Batch\\K4999")->value("v")->asDword(), 1u);
}

TEST(RegFile, EveryLineIsAppliedOrReported) {
  ScopedRegistry sandbox("lines");
  // A comment ending in a backslash does not continue onto the next line; a doubled backslash
  // before the closing quote stays in the text; names made of the single bytes 0xFF and 0xFE stay
  // distinct; and a hex continuation may end the file.
  importKeys(
      "Windows Registry Editor Version 5.00\r\n"
      "[HKEY_CURRENT_USER\\Lines]\r\n"
      "; default = none, says this comment that ends in a backslash \\\r\n"
      "\"after comment\"=\"kept\"\r\n"
      "\"path\"=\"C:\\\\dir\\\\\"\r\n"
      "\"same\"=dword:00000001\r\n"
      "\"\xFF\"=dword:00000002\r\n"
      "\"\xFE\"=dword:00000003\r\n"
      "\"tail\"=hex:01,02,\\\r\n"
      "  03,04,\\");  // continued at the end of the file, no line break after it
  auto k = Key::open(Root::CurrentUser, "Lines");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->value("after comment"), Value::string("kept"));
  EXPECT_EQ(k->value("path"), Value::string("C:\\dir\\"));
  EXPECT_EQ(k->value("\xFF")->asDword(), 2u);
  EXPECT_EQ(k->value("\xFE")->asDword(), 3u);
  EXPECT_EQ(k->value("tail"), Value::binary({1, 2, 3, 4}));

  // A value under a key the file deletes has nowhere to go: reported, not dropped.
  try {
    importKeys("REGEDIT4\r\n[-HKEY_CURRENT_USER\\Lines]\r\n\"orphan\"=\"x\"\r\n");
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_NE(std::string(e.what()).find("Line 3"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(keyExists(Root::CurrentUser, "Lines"));

  // A file of 100,000 levels is refused at once, naming its line.
  std::string deep = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER";
  for (int i = 0; i < 100000; ++i) deep += "\\a";
  try {
    importKeys(deep + "]\r\n");
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_NE(std::string(e.what()).find("Line 3 of the registry file: The registry key path has 100000 levels"),
              std::string::npos) << e.what();
  }
  EXPECT_FALSE(keyExists(Root::CurrentUser, "a"));
}
