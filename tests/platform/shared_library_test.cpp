/*
 * Tests SharedLibrary, which is given one or more candidate file names, loads the first that
 * opens, and returns symbols as function pointers of the type they are assigned to. A failed
 * symbol lookup leaves the library loaded but not usable, and error() then names the missing
 * library or symbol.
 */
#include "pendrel/shared_library.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

using pendrel::SharedLibrary;

TEST(SharedLibrary, TheFirstNameThatLoadsIsUsedAndItsFunctionsAreTyped) {
  SharedLibrary library{"libpendrel-no-such-library.so.9", "libsqlite3.so.0"};
  // The missing first name must be skipped, and the system SQLite loaded in its place.
  decltype(&::sqlite3_libversion) version = library.symbol("sqlite3_libversion");
  ASSERT_TRUE(library.usable()) << library.error();
  ASSERT_NE(version, nullptr);
  // Calling through the looked-up pointer must give the same version text as the SQLite this test
  // links against.
  EXPECT_EQ(std::string(version()), sqlite3_libversion());
}

TEST(SharedLibrary, AMissingLibraryOrSymbolSaysWhich) {
  SharedLibrary missing{"libpendrel-no-such-library.so.9"};
  EXPECT_FALSE(missing.loaded());
  EXPECT_FALSE(missing.usable());
  EXPECT_NE(missing.error().find("libpendrel-no-such-library.so.9"), std::string::npos) << missing.error();
  decltype(&::sqlite3_libversion) none = missing.symbol("sqlite3_libversion");
  // With no library loaded every lookup yields null.
  EXPECT_EQ(none, nullptr);

  SharedLibrary partial{"libsqlite3.so.0"};
  decltype(&::sqlite3_libversion) found = partial.symbol("sqlite3_libversion");
  decltype(&::sqlite3_libversion) absent = partial.symbol("pendrel_no_such_function");
  EXPECT_NE(found, nullptr);
  EXPECT_EQ(absent, nullptr);
  EXPECT_TRUE(partial.loaded());
  // One failed lookup makes the library unusable even though it loaded and another lookup
  // succeeded.
  EXPECT_FALSE(partial.usable());
  EXPECT_NE(partial.error().find("pendrel_no_such_function"), std::string::npos) << partial.error();
}
