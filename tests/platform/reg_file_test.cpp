#include <gtest/gtest.h>

#include "pendrel/registry.h"
#include "harness/sandbox.h"

using namespace pendrel::registry;
using pendrel::test::ScopedRegistry;

TEST(RegFile, ExportThenImportRestoresEverything) {
  std::string exported;
  std::vector<std::pair<std::string, Value>> values;
  {
    ScopedRegistry source("export");
    Key k = Key::create(Root::CurrentUser, "Software\\Nelvoran\\Tool");
    k.setValue("", Value::string("default \"quoted\" C:\\path"));
    k.setValue("Count", Value::dword(42));
    k.setValue("Path", Value::expandString("%HOME%/caf\xC3\xA9"));
    k.setValue("List", Value::multiString({"a", "b"}));
    k.setValue("Blob", Value::binary(std::vector<uint8_t>(100, 0xAB)));  // wraps over lines
    k.setValue("Big", Value::qword(1ull << 40));
    k.createSubKey("Child").setValue("x", Value::string("y"));
    values = k.values();
    exported = exportKeys(Root::CurrentUser, "Software\\Nelvoran");
  }
  EXPECT_EQ(exported.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  ScopedRegistry target("import");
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
  EXPECT_EQ(keep->value("exp"), Value::expandString("%HOME%"));
}

TEST(RegFile, AMalformedFileChangesNothing) {
  ScopedRegistry sandbox("malformed");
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
    EXPECT_FALSE(keyExists(Root::CurrentUser, "A")) << "a failed import wrote something: " << text;
  }
}
