// Date-time patterns with the library's fixed settings: short date "m/d/yyyy", long date
// "dddd, mmmm d, yyyy", short time "h:nn AMPM", long time "h:nn:ss AMPM", separators "/" and ":".
#include <cmath>
#include <cstdio>
#include <ctime>

#include "pendrel/text_format.h"
#include "pendrel/ascii.h"

namespace pendrel {
namespace {

// The fixed patterns that the c, t and five-or-more d tokens expand to. They are fed back through
// apply, so they may use only tokens apply understands.
constexpr const char* kShortDate = "m/d/yyyy";
constexpr const char* kLongDate = "dddd, mmmm d, yyyy";
constexpr const char* kShortTime = "h:nn AMPM";
constexpr const char* kLongTime = "h:nn:ss AMPM";
// Indexed by Parts::weekday, where 0 is Sunday; the month tables are indexed by month minus one.
constexpr const char* kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// A date split into calendar fields: month 1-12, day 1-31, weekday 0-6 counted from Sunday, hour
// 0-23.
struct Parts {
  int year, month, day, weekday, hour, minute, second, millisecond;
};

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void civil(int64_t z, int& y, int& m, int& d) {
  // Moves the origin to 1 March of year 0, 719468 days before 1970-01-01, so each counted year
  // ends with its leap day. Eras are 400 years of 146097 days, and the floor division keeps
  // negative counts in the right era. Traced for 0: era 4, day of era 135080, year of era 369, day
  // of year 306, mp 10, giving 1 January 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so 10 and 11 are January and February of the next year; that is
  // why the year gains one when m is 1 or 2.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

Parts partsOf(double date) {
  // Values that are not finite, or are more than 2958466 days from the origin, throw instead of
  // producing out-of-range fields.
  if (!std::isfinite(date) || std::fabs(date) > 2958466.0)
    throw variants::VariantError("Invalid argument to date encode");
  // The whole part counts days; the fraction is the time of day whatever the sign.
  double day = std::trunc(date);
  // Rounding to the millisecond can reach a whole day (0.9999999999 rounds to 86400000). That case
  // is clamped to the last millisecond so the date does not roll over.
  auto ms = static_cast<int64_t>(std::llround(std::fabs(date - day) * 86400000.0));
  if (ms >= 86400000) ms = 86399999;
  // For 2.5: day 2 gives days -25567, which is 1900-01-01, and ms 43200000, which is 12:00:00.
  const int64_t days = static_cast<int64_t>(day) - 25569;  // 1899-12-30 is 25569 days before 1970
  Parts p{};
  civil(days, p.year, p.month, p.day);
  // A negative count has a negative remainder in C++, so 7 is added before the Thursday offset to
  // keep the result in 0-6. For -25567 the remainder is -3, giving 1, Monday.
  p.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

// Only the text is lowered, so word must be given in lower case; running past the end counts as no
// match.
bool startsWithNoCase(const std::string& s, std::size_t i, const char* word) {
  for (std::size_t k = 0; word[k]; ++k) {
    if (i + k >= s.size()) return false;
    if (ascii::toLower(s[i + k]) != word[k]) return false;
  }
  return true;
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

class Formatter {
 public:
  Formatter(const Parts& p, bool midnight) : p_(p), midnight_(midnight) {}

  // Walks the pattern once and appends each token's expansion. depth counts nested expansions of
  // c, t and the long d runs; at depth 2 these produce nothing, so patterns cannot recurse without
  // end.
  std::string apply(const std::string& pattern, int depth = 0) {
    std::string out;
    // An am/pm marker anywhere switches hours to the 12-hour clock.
    bool twelve = false;
    // Scanned ahead because the marker usually comes after the hour it affects.
    for (std::size_t k = 0; k < pattern.size(); ++k)
      if (startsWithNoCase(pattern, k, "am/pm") || startsWithNoCase(pattern, k, "a/p") || startsWithNoCase(pattern, k, "ampm"))
        twelve = true;
    // Set after an h run so that a following m or mm means minutes. Any m run and any n run clear
    // it, while other tokens and separators keep it, so in h:mm the colon passes and mm gives
    // minutes.
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
      char c = pattern[i];
      char lc = ascii::toLower(c);
      // Consumes the run of this letter, in either case, and returns its length.
      auto count = [&](char letter) {
        std::size_t n = 0;
        while (i + n < pattern.size() && ascii::toLower(pattern[i + n]) == letter) ++n;
        i += n;
        return n;
      };
      // Quoted text is copied without its quotes; an unclosed quote copies the rest of the
      // pattern.
      if (c == '"' || c == '\'') {
        std::size_t close = pattern.find(c, i + 1);
        out += pattern.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        i = close == std::string::npos ? pattern.size() : close + 1;
        continue;
      }
      if (startsWithNoCase(pattern, i, "am/pm")) {
        // The case of the first letter chooses the output case: am/pm gives am, AM/PM gives PM.
        // ampm always gives upper case.
        out += p_.hour < 12 ? (pattern[i] == 'a' ? "am" : "AM") : (pattern[i] == 'a' ? "pm" : "PM");
        i += 5;
        continue;
      }
      if (startsWithNoCase(pattern, i, "a/p")) {
        out += p_.hour < 12 ? (pattern[i] == 'a' ? "a" : "A") : (pattern[i] == 'a' ? "p" : "P");
        i += 3;
        continue;
      }
      if (startsWithNoCase(pattern, i, "ampm")) {
        out += p_.hour < 12 ? "AM" : "PM";
        i += 4;
        continue;
      }
      // On the 12-hour clock, hours 0 and 12 both show as 12 and hour 13 shows as 1.
      const int hour = twelve ? (p_.hour % 12 == 0 ? 12 : p_.hour % 12) : p_.hour;
      switch (lc) {
        case 'c':
          ++i;
          // The date, then the long time unless the value is exactly midnight.
          if (depth < 2) {
            out += apply(kShortDate, depth + 1);
            if (!midnight_) out += " " + apply(kLongTime, depth + 1);
          }
          continue;
        case 'd': {
          std::size_t n = count('d');
          if (n == 1) out += std::to_string(p_.day);
          else if (n == 2) out += two(p_.day);
          else if (n == 3) out += kDayShort[p_.weekday];
          else if (n == 4) out += kDayLong[p_.weekday];
          else if (depth < 2) out += apply(n == 5 ? kShortDate : kLongDate, depth + 1);
          continue;
        }
        case 'm': {
          std::size_t n = count('m');
          // One or two m right after an hour are minutes; three or more are always month names.
          if (afterHour && n <= 2) {
            out += n == 1 ? std::to_string(p_.minute) : two(p_.minute);
          } else if (n == 1) {
            out += std::to_string(p_.month);
          } else if (n == 2) {
            out += two(p_.month);
          } else if (n == 3) {
            out += kMonthShort[p_.month - 1];
          } else {
            out += kMonthLong[p_.month - 1];
          }
          afterHour = false;
          continue;
        }
        case 'y': {
          std::size_t n = count('y');
          // One or two y give the last two digits, so 2024 gives 24; three or more give the full
          // year.
          out += n <= 2 ? two(p_.year % 100) : std::to_string(p_.year);
          continue;
        }
        case 'h': {
          std::size_t n = count('h');
          out += n == 1 ? std::to_string(hour) : two(hour);
          afterHour = true;
          continue;
        }
        case 'n': {
          std::size_t n = count('n');
          out += n == 1 ? std::to_string(p_.minute) : two(p_.minute);
          afterHour = false;
          continue;
        }
        case 's': {
          std::size_t n = count('s');
          out += n == 1 ? std::to_string(p_.second) : two(p_.second);
          continue;
        }
        case 'z': {
          std::size_t n = count('z');
          char buf[8];
          // Three or more z pad the milliseconds to three digits, so 7 becomes 007.
          std::snprintf(buf, sizeof buf, n >= 3 ? "%03d" : "%d", p_.millisecond);
          out += buf;
          continue;
        }
        case 't': {
          std::size_t n = count('t');
          if (depth < 2) out += apply(n == 1 ? kShortTime : kLongTime, depth + 1);
          continue;
        }
        case '/':
          out += '/';
          ++i;
          continue;
        case ':':
          out += ':';
          ++i;
          continue;
        // Any other character is copied as it stands.
        default:
          out += c;
          ++i;
          continue;
      }
    }
    return out;
  }

 private:
  // Refers to the caller's Parts, so a Formatter must not outlive it.
  const Parts& p_;
  bool midnight_;
};

}  // namespace

std::string formatDateTime(const std::string& pattern, double dateTime) {
  Parts p = partsOf(dateTime);
  // A value of exactly midnight counts as having no time of day, which drops the time from the c
  // expansion.
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0;
  Formatter f(p, midnight);
  // An empty pattern acts as c, so 2.0 formats as 1/1/1900.
  return f.apply(pattern.empty() ? std::string("c") : pattern);
}

double currentDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff shifts the epoch seconds to local wall time. Dividing by 86400 and adding 25569
  // moves the origin to 1899-12-30, so the epoch itself gives 25569.0.
  const double localSeconds = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff);
  return 25569.0 + (localSeconds + static_cast<double>(now.tv_nsec) / 1e9) / 86400.0;
}

}  // namespace pendrel
