// ICU, opened on first use: case folding of names that are not ASCII and the locale tables.
// Its libraries are large and relocate thousands of symbols, so they stay out of processes that
// never ask. Their sonames and the version suffix of their C functions come from the headers the
// runtime was built with.
#pragma once

#include <unicode/stringoptions.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

namespace pendrel::icu_library {

// The common library: strings and locales.
struct Common {
  decltype(&::u_strFromUTF8) fromUtf8;
  decltype(&::u_strToUTF8) toUtf8;
  decltype(&::u_strFoldCase) foldCase;
  decltype(&::uloc_getLocaleForLCID) localeForLcid;
  decltype(&::uloc_countAvailable) countAvailable;
  decltype(&::uloc_getAvailable) available;
};

// The internationalisation library: number formats.
struct Formatting {
  decltype(&::unum_open) open;
  decltype(&::unum_close) close;
  decltype(&::unum_getSymbol) symbol;
};

// The functions, or nullptr when the library (or a function) is missing; `why` then says why.
const Common* common(const char** why = nullptr);
const Formatting* formatting(const char** why = nullptr);

}  // namespace pendrel::icu_library
