/*
 * Opens each ICU library the first time its accessor is called and resolves its functions once,
 * keeping both in function-local statics. Later calls return the same table, or nullptr together
 * with the library's error text.
 */
#include "icu_library.h"

#include <unicode/uvernum.h>

#include "pendrel/shared_library.h"

// The name of a C function as the library exports it: the headers rename u_strFoldCase to
// u_strFoldCase_72, and so on.
#define PENDREL_ICU_TEXT_(x) #x
// The extra level expands the argument first, so the header's renamed, versioned name is quoted
// rather than the name as written.
#define PENDREL_ICU_TEXT(x) PENDREL_ICU_TEXT_(x)
#define PENDREL_ICU_SYMBOL(f) library.symbol(PENDREL_ICU_TEXT(f))
// With major version 72, libicuuc becomes libicuuc.so.72.
#define PENDREL_ICU_SONAME(name) name ".so." PENDREL_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM)

namespace pendrel::icu_library {
namespace {

template <class Functions>
const Functions* usable(const SharedLibrary& library, const Functions& functions, const char** why) {
  if (library.usable()) return &functions;
  // The text belongs to the static library object, so it stays valid after the call returns.
  if (why) *why = library.error().c_str();
  return nullptr;
}

}  // namespace

const Common* common(const char** why) {
  static SharedLibrary library{PENDREL_ICU_SONAME("libicuuc")};
  static const Common functions{PENDREL_ICU_SYMBOL(u_strFromUTF8),         PENDREL_ICU_SYMBOL(u_strToUTF8),
                                PENDREL_ICU_SYMBOL(u_strFoldCase),         PENDREL_ICU_SYMBOL(uloc_getLocaleForLCID),
                                PENDREL_ICU_SYMBOL(uloc_countAvailable), PENDREL_ICU_SYMBOL(uloc_getAvailable)};
  return usable(library, functions, why);
}

const Formatting* formatting(const char** why) {
  static SharedLibrary library{PENDREL_ICU_SONAME("libicui18n")};
  static const Formatting functions{PENDREL_ICU_SYMBOL(unum_open), PENDREL_ICU_SYMBOL(unum_close),
                                    PENDREL_ICU_SYMBOL(unum_getSymbol)};
  return usable(library, functions, why);
}

}  // namespace pendrel::icu_library
