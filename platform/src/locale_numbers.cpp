/*
 * Looks up the decimal and list separators of a Windows locale identifier through ICU. It returns
 * nullopt when ICU, the locale name or the locale's data is missing.
 */
#include "pendrel/locale_numbers.h"

#include <memory>
#include <string>

#include "icu_library.h"
#include "pendrel/text.h"

namespace pendrel {

std::optional<NumberSeparators> localeSeparators(uint32_t lcid) {
  // Zero and identifiers with the top bit set are refused.
  if (lcid == 0 || lcid > 0x7FFFFFFF) return std::nullopt;
  // Without ICU no locale counts as installed.
  const icu_library::Common* icu = icu_library::common();
  const icu_library::Formatting* formats = icu ? icu_library::formatting() : nullptr;
  if (!formats) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  char name[ULOC_FULLNAME_CAPACITY] = {};
  icu->localeForLcid(lcid, name, sizeof name, &status);
  // The default-locale warning means ICU fell back to a default instead of knowing the identifier.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || !name[0]) return std::nullopt;
  // An identifier ICU maps to a locale it has no data for counts as not installed.
  bool installed = false;
  std::string base = name;
  for (int32_t i = 0, n = icu->countAvailable(); i < n && !installed; ++i) {
    std::string available = icu->available(i);
    // A name counts as installed when it is listed exactly, or when a listed name followed by _
    // begins it, so de_DE_x matches de_DE or de.
    installed = available == base || base.rfind(available + "_", 0) == 0;
  }
  if (!installed) return std::nullopt;

  status = U_ZERO_ERROR;
  std::unique_ptr<UNumberFormat, void (*)(UNumberFormat*)> format(
      formats->open(UNUM_DECIMAL, nullptr, 0, name, nullptr, &status), formats->close);
  if (U_FAILURE(status) || !format) return std::nullopt;
  UChar symbol[8] = {};
  int32_t length = formats->symbol(format.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 8, &status);
  NumberSeparators s;
  // The default decimal separator is replaced only by a single UTF-16 unit that converts to one
  // ANSI byte other than ?.
  if (U_SUCCESS(status) && length == 1) {
    std::string ansi = text::toAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(symbol), 1));
    if (ansi.size() == 1 && ansi[0] != '?') s.decimal = ansi[0];
  }
  // A semicolon list separator avoids a clash with a decimal comma.
  s.list = s.decimal == ',' ? ';' : ',';
  return s;
}

}  // namespace pendrel
