/*
 * Applies value rules to VARIANTs: conversions to double, 32-bit integer, text and boolean,
 * constructors for result values, and arithmetic, negation and comparison of two values. Each
 * public entry first follows by-reference variant chains through deref, then classifies the tag
 * with kindOf into the Kind classes the rules switch on. The binary operations share one path in
 * arithmetic, which settles Null and Empty first and then picks the result type from the pair of
 * kinds; compare follows the same Empty rules before ordering as text, truth values, integers or
 * reals. Failures throw VariantError naming the source type or reporting an invalid operation.
 */
#include "pendrel/variant_math.h"

#include <cmath>
#include <limits>

#include "pendrel/number_text.h"
#include "pendrel/text.h"
#include "pendrel/ascii.h"

namespace pendrel::variants {
namespace {

// The classes the value rules distinguish.
enum class Kind { Empty, Null, Integer, Real, Currency, Text, Boolean, Date, Int64, Other };

// Maps a bare tag to its class; tags carrying VT_BYREF or VT_ARRAY, and any not listed, fall to
// Other. VT_UI4 and VT_UINT join Int64 since their values can exceed the signed 32-bit range.
Kind kindOf(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return Kind::Empty;
    case VT_NULL: return Kind::Null;
    case VT_I1: case VT_I2: case VT_I4: case VT_UI1: case VT_UI2: case VT_INT: return Kind::Integer;
    case VT_R4: case VT_R8: return Kind::Real;
    case VT_CY: return Kind::Currency;
    case VT_BSTR: return Kind::Text;
    case VT_BOOL: return Kind::Boolean;
    case VT_DATE: return Kind::Date;
    case VT_I8: case VT_UI4: case VT_UI8: case VT_UINT: return Kind::Int64;
    default: return Kind::Other;
  }
}

// Follows VT_VARIANT|VT_BYREF pointers until it reaches a value that is not such a reference; a
// null pointer stops the walk at the reference itself, which kindOf then classes as Other.
const VARIANT& deref(const VARIANT& v) {
  const VARIANT* p = &v;
  while (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
  return *p;
}

[[noreturn]] void cannotConvert(VARTYPE from, const char* to) {
  throw VariantError(std::string("Could not convert variant of type (") + kindName(from) + ") into type (" + to + ")");
}
[[noreturn]] void invalidOperation() { throw VariantError("Invalid variant operation"); }

// Reads each integer tag at its stored width and maps True to -1; any other tag goes through
// toReal and is rounded in the current rounding mode, so under the default mode a double 2.5 gives
// 2.
int64_t toInt64(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_I2: return v.iVal;
    case VT_I4: case VT_INT: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    case VT_I8: return v.llVal;
    case VT_UI8: return static_cast<int64_t>(v.ullVal);
    case VT_BOOL: return v.boolVal ? -1 : 0;
    case VT_EMPTY: return 0;
    default: {
      double d = toReal(v);
      return static_cast<int64_t>(std::nearbyint(d));
    }
  }
}

Variant fromInt64(int64_t i) {
  Variant v;
  v.vt = VT_I8;
  v.llVal = i;
  return v;
}

Variant fromDate(double d) {
  Variant v;
  v.vt = VT_DATE;
  v.date = d;
  return v;
}

// Currency is kept as a 64-bit count of ten-thousandths: 1.23456 times 10000 is 12345.6, stored as
// 12346 and read back as 1.2346.
Variant fromCurrency(double d) {
  Variant v;
  v.vt = VT_CY;
  v.cyVal.int64 = static_cast<int64_t>(std::nearbyint(d * 10000.0));
  return v;
}

// A currency operand is read from its scaled count; any other operand goes through toReal.
double currencyOf(const VARIANT& v) {
  return v.vt == VT_CY ? static_cast<double>(v.cyVal.int64) / 10000.0 : toReal(v);
}

enum class Op { Add, Subtract, Multiply, Divide };

// One operator for every operand type; all four Ops have cases, so the trailing return only
// completes the function.
template <class T>
T apply(Op op, T a, T b) {
  switch (op) {
    case Op::Add: return a + b;
    case Op::Subtract: return a - b;
    case Op::Multiply: return a * b;
    case Op::Divide: return a / b;
  }
  return 0;
}

// The kind both operands are brought to for arithmetic.
Variant arithmetic(Op op, const VARIANT& in1, const VARIANT& in2) {
  // Other (arrays, references, unlisted tags) is refused before the Null test, so an array
  // combined with Null throws instead of giving Null.
  const VARIANT& a = deref(in1);
  const VARIANT& b = deref(in2);
  Kind ka = kindOf(a.vt), kb = kindOf(b.vt);
  if (ka == Kind::Other || kb == Kind::Other) invalidOperation();
  // Null outranks every remaining kind: Null + 5 is Null.
  if (ka == Kind::Null || kb == Kind::Null) {
    Variant n;
    n.vt = VT_NULL;
    return n;
  }
  // Two Empty operands give Empty, whatever the operation.
  if (ka == Kind::Empty && kb == Kind::Empty) return Variant();
  // The empty one takes the other's kind: 0, or the empty text.
  if (ka == Kind::Empty) ka = kb == Kind::Text ? Kind::Text : Kind::Integer;
  if (kb == Kind::Empty) kb = ka == Kind::Text ? Kind::Text : Kind::Integer;

  // Only addition joins two texts; text under any other operation or paired with a number reaches
  // the numeric rules, where toReal parses it and throws if it cannot.
  if (ka == Kind::Text && kb == Kind::Text && op == Op::Add) return fromText(toText(a) + toText(b));
  auto either = [&](Kind k) { return ka == k || kb == k; };
  // Date outranks Currency, which outranks the integer rules, so a date plus an integer is a date
  // and currency times a real is currency.
  if (either(Kind::Date)) return fromDate(apply(op, toReal(a), toReal(b)));
  if (either(Kind::Currency)) return fromCurrency(apply(op, currencyOf(a), currencyOf(b)));
  // Division never takes an integer path: Integer 6 / 3 gives the real 2.0.
  if (op != Op::Divide) {
    const bool integral = [&] {
      auto isInt = [](Kind k) { return k == Kind::Integer || k == Kind::Boolean; };
      if (ka == Kind::Boolean && kb == Kind::Boolean) return false;  // two truth values: real
      return isInt(ka) && isInt(kb);
    }();
    if (integral) {
      int64_t r = apply(op, toInt64(a), toInt64(b));
      // A result within 32 signed bits stays Integer; 2147483647 + 1 becomes the real
      // 2147483648.0.
      if (r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())
        return fromInt(static_cast<int32_t>(r));
      return fromReal(static_cast<double>(r));  // overflow: real
    }
    auto isWideInt = [](Kind k) { return k == Kind::Int64 || k == Kind::Integer; };
    // Int64 paired with Integer or Int64 is computed in 128 bits so even a product of two 64-bit
    // values can be range-tested before narrowing; Boolean with Int64 fails isWideInt and takes
    // the real path.
    if ((ka == Kind::Int64 || kb == Kind::Int64) && isWideInt(ka) && isWideInt(kb)) {
      __int128 r = apply(op, static_cast<__int128>(toInt64(a)), static_cast<__int128>(toInt64(b)));
      if (r >= std::numeric_limits<int64_t>::min() && r <= std::numeric_limits<int64_t>::max())
        return fromInt64(static_cast<int64_t>(r));
      return fromReal(static_cast<double>(r));
    }
  }
  // Everything else, Real operands and parsed text included, is computed in double.
  return fromReal(apply(op, toReal(a), toReal(b)));
}

}  // namespace

// Masks off the flag bits first, so a by-reference or array Integer is still named "Integer".
const char* kindName(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I2: return "Smallint";
    case VT_I4: case VT_INT: return "Integer";
    case VT_R4: return "Single";
    case VT_R8: return "Double";
    case VT_CY: return "Currency";
    case VT_DATE: return "Date";
    case VT_BSTR: return "String";
    case VT_DISPATCH: return "Dispatch";
    case VT_ERROR: return "Error";
    case VT_BOOL: return "Boolean";
    case VT_VARIANT: return "Variant";
    case VT_UNKNOWN: return "Unknown";
    case VT_I1: return "ShortInt";
    case VT_UI1: return "Byte";
    case VT_UI2: return "Word";
    case VT_UI4: case VT_UINT: return "LongWord";
    case VT_I8: return "Int64";
    case VT_UI8: return "UInt64";
    default: return "Unknown";
  }
}

// Arrays are refused outright, and Null also throws here, unlike Empty which gives 0.
double toReal(const VARIANT& in) {
  const VARIANT& v = deref(in);
  if (v.vt & VT_ARRAY) cannotConvert(v.vt, "Double");
  switch (v.vt) {
    case VT_EMPTY: return 0;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_CY: return static_cast<double>(v.cyVal.int64) / 10000.0;
    // True is -1, so it converts to -1.0.
    case VT_BOOL: return v.boolVal ? -1 : 0;
    case VT_BSTR: {
      auto d = parseDecimal(text::ansiOf(v.bstrVal));
      if (!d) cannotConvert(v.vt, "Double");
      return *d;
    }
    default:
      if (kindOf(v.vt) == Kind::Integer || kindOf(v.vt) == Kind::Int64) return static_cast<double>(toInt64(v));
      cannotConvert(v.vt, "Double");
  }
}

// Integer tags narrow directly and truth values give -1 or 0; everything else goes through toReal
// and is rounded, and a failure inside toReal is rethrown with Integer as the target.
int32_t toInt(const VARIANT& in) {
  const VARIANT& v = deref(in);
  if (kindOf(v.vt) == Kind::Integer) return static_cast<int32_t>(toInt64(v));
  if (v.vt == VT_BOOL) return v.boolVal ? -1 : 0;
  double d;
  try {
    d = toReal(v);
  } catch (const VariantError&) {
    cannotConvert(v.vt, "Integer");
  }
  double r = std::nearbyint(d);
  // Quiet comparisons: a NaN fails to convert without raising invalid operation for the caller.
  if (!(__builtin_isgreaterequal(r, -2147483648.0) && __builtin_islessequal(r, 2147483647.0)))
    cannotConvert(v.vt, "Integer");
  // The range is tested after rounding, so 2147483647.4 is accepted as 2147483647 while
  // 2147483647.6 rounds past the limit and is refused.
  return static_cast<int32_t>(r);
}

// Singles print with 7 significant digits, doubles and dates with 15, currency with 19; VT_UI8
// prints its unsigned value so large values are not read as negative.
std::string toText(const VARIANT& in) {
  const VARIANT& v = deref(in);
  switch (v.vt) {
    case VT_EMPTY: case VT_NULL: return "";
    case VT_BSTR: return text::ansiOf(v.bstrVal);
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_R4: return formatGeneral(v.fltVal, 7);
    case VT_R8: case VT_DATE: return formatGeneral(v.dblVal, 15);
    case VT_CY: return formatGeneral(static_cast<double>(v.cyVal.int64) / 10000.0, 19);
    default:
      if (kindOf(v.vt) == Kind::Integer || kindOf(v.vt) == Kind::Int64) {
        if (v.vt == VT_UI8) return std::to_string(v.ullVal);
        return std::to_string(toInt64(v));
      }
      cannotConvert(v.vt, "String");
  }
}

// Text accepts "true" or "false" in any ASCII case, otherwise a number, nonzero meaning true;
// other tags are tested against 0 through toReal, so Null and arrays throw with Boolean as the
// target.
bool toBool(const VARIANT& in) {
  const VARIANT& v = deref(in);
  if (v.vt == VT_BOOL) return v.boolVal != 0;
  if (v.vt == VT_BSTR) {
    std::string t = text::ansiOf(v.bstrVal);
    const std::string lower = ascii::lowered(t);
    if (lower == "true") return true;
    if (lower == "false") return false;
    auto d = parseDecimal(t);
    if (!d) cannotConvert(v.vt, "Boolean");
    return *d != 0;
  }
  try {
    return toReal(v) != 0;
  } catch (const VariantError&) {
    cannotConvert(v.vt, "Boolean");
  }
}

Variant fromReal(double d) {
  Variant v;
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

Variant fromInt(int32_t i) {
  Variant v;
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

Variant fromByte(uint8_t b) {
  Variant v;
  v.vt = VT_UI1;
  v.bVal = b;
  return v;
}

// A null string from the conversion is treated as an allocation failure; the tag is set back to
// Empty first so the Variant no longer claims to hold text.
Variant fromText(const std::string& ansi) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstrVal = text::bstrFromAnsi(ansi);
  if (!v.bstrVal) {
    v.vt = VT_EMPTY;
    throw std::bad_alloc();
  }
  return v;
}

Variant add(const VARIANT& a, const VARIANT& b) { return arithmetic(Op::Add, a, b); }
Variant subtract(const VARIANT& a, const VARIANT& b) { return arithmetic(Op::Subtract, a, b); }
Variant multiply(const VARIANT& a, const VARIANT& b) { return arithmetic(Op::Multiply, a, b); }

// Both operands are dereferenced and passed to arithmetic with Op::Divide, where Null gives Null
// and pairs without a Date or Currency divide as doubles.
Variant divide(const VARIANT& in1, const VARIANT& in2) {
  const VARIANT& a = deref(in1);
  const VARIANT& b = deref(in2);
  if (kindOf(a.vt) == Kind::Null || kindOf(b.vt) == Kind::Null) return arithmetic(Op::Divide, a, b);
  return arithmetic(Op::Divide, a, b);
}

// Keeps the kind where it can: Empty gives Integer 0, True (-1) gives Integer 1, and text is
// parsed and negated as a real.
Variant negate(const VARIANT& in) {
  const VARIANT& v = deref(in);
  switch (kindOf(v.vt)) {
    case Kind::Null: {
      Variant n;
      n.vt = VT_NULL;
      return n;
    }
    case Kind::Empty: return fromInt(0);
    case Kind::Integer:
    case Kind::Boolean: {
      int64_t i = -toInt64(v);
      if (i > std::numeric_limits<int32_t>::max()) return fromInt64(i);  // -(-2^31) widens
      return fromInt(static_cast<int32_t>(i));
    }
    case Kind::Int64: {
      int64_t i = toInt64(v);
      // The most negative Int64 has no positive counterpart in 64 bits, so it becomes the real
      // 9223372036854775808.0.
      if (i == std::numeric_limits<int64_t>::min()) return fromReal(-static_cast<double>(i));
      return fromInt64(-i);
    }
    case Kind::Currency: {
      Variant c;
      c.vt = VT_CY;
      c.cyVal.int64 = -v.cyVal.int64;
      return c;
    }
    case Kind::Date: return fromDate(-v.date);
    case Kind::Real:
    case Kind::Text: return fromReal(-toReal(v));
    default: invalidOperation();
  }
}

// Returns -1, 0 or 1. Null sorts below every non-Null value and equals another Null; Empty
// compares as 0 or as empty text, matching the other side.
int compare(const VARIANT& in1, const VARIANT& in2) {
  const VARIANT& a = deref(in1);
  const VARIANT& b = deref(in2);
  Kind ka = kindOf(a.vt), kb = kindOf(b.vt);
  if (ka == Kind::Other || kb == Kind::Other) invalidOperation();
  if (ka == Kind::Null || kb == Kind::Null) return (ka == Kind::Null) == (kb == Kind::Null) ? 0 : ka == Kind::Null ? -1 : 1;
  if (ka == Kind::Empty && kb == Kind::Empty) return 0;
  if (ka == Kind::Empty) ka = kb == Kind::Text ? Kind::Text : Kind::Integer;
  if (kb == Kind::Empty) kb = ka == Kind::Text ? Kind::Text : Kind::Integer;
  auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (ka == Kind::Text && kb == Kind::Text) {
    std::string x = toText(a), y = toText(b);
    int c = x.compare(y);  // bytes compare as unsigned chars
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // A truth value against text compares both as truth values with True as -1, so True sorts below
  // False.
  if (ka == Kind::Boolean && (kb == Kind::Boolean || kb == Kind::Text))
    return order(toBool(a) ? -1 : 0, toBool(b) ? -1 : 0);
  if (kb == Kind::Boolean && ka == Kind::Text) return order(toBool(a) ? -1 : 0, toBool(b) ? -1 : 0);
  auto isIntish = [](Kind k) { return k == Kind::Integer || k == Kind::Boolean || k == Kind::Int64; };
  // Integer-like pairs compare exactly in 64 bits; anything else, text against a number included,
  // compares as doubles.
  if (isIntish(ka) && isIntish(kb)) return order(toInt64(a), toInt64(b));
  return order(toReal(a), toReal(b));
}

// Through compare, Empty and False count as zero, while Null sorts below 0 and does not.
bool equalsZero(const VARIANT& v) { return compare(v, fromInt(0)) == 0; }

}  // namespace pendrel::variants
