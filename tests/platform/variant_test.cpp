/*
 * Exercises the variant and safe-array functions of the platform layer. It covers rounding and
 * range checks in VariantChangeType, parsing and printing of text, copies that duplicate owned
 * strings and arrays, array bounds and locking, and behaviour under injected allocation failures.
 * Two local helpers build double and text variants; the text helper allocates a BSTR that the
 * returned Variant then holds. No test frees memory by hand: release is left to the Variant and
 * array wrappers going out of scope.
 */
#include <gtest/gtest.h>

#include "pendrel/com_util.h"
#include "pendrel/fault_injection.h"
#include "pendrel/text.h"

using pendrel::Variant;

namespace {

Variant fromDouble(double d) {
  Variant v;
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

Variant fromText(std::u16string_view s) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstrVal = pendrel::text::allocBstr(s);
  return v;
}

}  // namespace

TEST(Variant, NumbersToIntegersRoundHalvesToEvenAndCheckRange) {
  struct Case {
    double in;
    VARTYPE to;
    HRESULT hr;
    int64_t out;
  };
  // Halves go to the even neighbour: 2.5 gives 2, -2.5 gives -2 and 3.5 gives 4. Range is checked
  // after rounding. So 32767.5 rounds to 32768 and overflows a 2-byte integer, while -32768.5
  // rounds to -32768 and fits.
  const Case cases[] = {
      {2.5, VT_I4, S_OK, 2},          {3.5, VT_I4, S_OK, 4},          {-2.5, VT_I4, S_OK, -2},
      {2.4999, VT_I2, S_OK, 2},       {32767.4, VT_I2, S_OK, 32767},  {32767.5, VT_I2, DISP_E_OVERFLOW, 0},
      {-32768.5, VT_I2, S_OK, -32768}, {2147483647.0, VT_I4, S_OK, 2147483647},
      {2147483648.0, VT_I4, DISP_E_OVERFLOW, 0},                      {-1.0, VT_UI1, DISP_E_OVERFLOW, 0},
      {255.0, VT_UI1, S_OK, 255},     {1e300, VT_I8, DISP_E_OVERFLOW, 0},
  };
  for (const auto& c : cases) {
    Variant in = fromDouble(c.in), out;
    HRESULT hr = VariantChangeType(&out, &in, 0, c.to);
    EXPECT_EQ(hr, c.hr) << c.in << " to type " << c.to;
    if (SUCCEEDED(hr)) {
      Variant wide;
      // Widening every result to VT_I8 lets one int64 column hold the expected value for all
      // target types.
      ASSERT_EQ(VariantChangeType(&wide, &out, 0, VT_I8), S_OK);
      EXPECT_EQ(wide.llVal, c.out) << c.in;
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target untouched";
    }
  }
}

TEST(Variant, TextsConvertToNumbersAndBack) {
  struct Case {
    std::u16string in;
    VARTYPE to;
    HRESULT hr;
  };
  // Surrounding spaces are accepted, but trailing letters, an empty text, a comma as decimal mark
  // and two signs are not. 99999999999 is a number but exceeds the 4-byte range, so it yields
  // overflow rather than a type mismatch.
  const Case cases[] = {
      {u"42", VT_I4, S_OK}, {u" 42 ", VT_I4, S_OK}, {u"4.5e1", VT_R8, S_OK}, {u"-0.25", VT_R8, S_OK},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH}, {u"", VT_I4, DISP_E_TYPEMISMATCH}, {u"1,5", VT_R8, DISP_E_TYPEMISMATCH},
      {u"+-1", VT_R8, DISP_E_TYPEMISMATCH}, {u"true", VT_BOOL, S_OK}, {u"FALSE", VT_BOOL, S_OK},
      {u"99999999999", VT_I4, DISP_E_OVERFLOW},
  };
  for (const auto& c : cases) {
    Variant in = fromText(c.in), out;
    EXPECT_EQ(VariantChangeType(&out, &in, 0, c.to), c.hr) << pendrel::text::toUtf8(c.in);
  }
  // Doubles print in their shortest form that reads back: 0.1 stays 0.1, and 1e20 prints as 1E20.
  Variant d = fromDouble(0.1), text;
  ASSERT_EQ(VariantChangeType(&text, &d, 0, VT_BSTR), S_OK);
  EXPECT_EQ(pendrel::text::view(text.bstrVal), u"0.1");
  d.dblVal = 1e20;
  ASSERT_EQ(VariantChangeType(&text, &d, 0, VT_BSTR), S_OK);
  EXPECT_EQ(pendrel::text::view(text.bstrVal), u"1E20");
}

TEST(Variant, NullAndObjectsAreNotNumbers) {
  Variant null, out;
  null.vt = VT_NULL;
  EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
  Variant empty;
  // An empty variant converts to a zero-length text and to a null object pointer. A null or a text
  // source is refused for the targets tried below.
  ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_BSTR), S_OK);
  EXPECT_EQ(SysStringLen(out.bstrVal), 0u);
  ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.punkVal, nullptr);
  Variant text = fromText(u"x");
  EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
}

TEST(Variant, CopiesOwnTheirTexts) {
  Variant a = fromText(u"hello");
  Variant b(a);
  ASSERT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(pendrel::text::view(b.bstrVal), u"hello");
  Variant ref;
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &a;
  Variant deref;
  // VariantCopyInd follows the reference and copies the pointed-to text into a new BSTR instead of
  // sharing it.
  ASSERT_EQ(VariantCopyInd(&deref, &ref), S_OK);
  EXPECT_EQ(deref.vt, VT_BSTR);
  EXPECT_NE(deref.bstrVal, a.bstrVal);
  ref.vt = VT_VARIANT;  // not a by-reference type on its own
  Variant bad;
  EXPECT_NE(VariantChangeType(&bad, &ref, 0, VT_I4), S_OK);
}

TEST(SafeArray, VectorsOfVariantsOwnTheirElements) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  ASSERT_NE(sa, nullptr);
  for (LONG i = 0; i < 3; ++i) {
    Variant v = fromText(i == 1 ? u"middle" : u"edge");
    ASSERT_EQ(SafeArrayPutElement(sa, &i, &v), S_OK);
  }
  // A vector of 3 from lower bound 0 spans indices 0 to 2, so index 3 is out of range.
  LONG lo = -1, hi = -1, outside = 3;
  EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(sa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  Variant got;
  EXPECT_EQ(SafeArrayGetElement(sa, &outside, &got), DISP_E_BADINDEX);
  LONG one = 1;
  ASSERT_EQ(SafeArrayGetElement(sa, &one, &got), S_OK);
  EXPECT_EQ(pendrel::text::view(got.bstrVal), u"middle");

  Variant holder;
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = sa;
  // Copying an array variant duplicates the array itself, not only the pointer.
  Variant copy(holder);
  EXPECT_NE(copy.parray, sa);
  EXPECT_EQ(SafeArrayGetDim(copy.parray), 1u);
  // Both arrays are freed with their variants; LeakSanitizer checks that nothing remains.
}

TEST(SafeArray, EmptyAndLockedArrays) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 5, 0);
  ASSERT_NE(sa, nullptr);
  LONG hi = 0;
  SafeArrayGetUBound(sa, 1, &hi);
  EXPECT_EQ(hi, 4);  // upper bound below lower bound: no elements
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
  // While SafeArrayAccessData holds the array locked, destroying it must fail. After
  // SafeArrayUnaccessData releases the lock, the same call succeeds.
  EXPECT_NE(SafeArrayDestroy(sa), S_OK);
  SafeArrayUnaccessData(sa);
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
  EXPECT_EQ(SafeArrayCreateVector(VT_RECORD, 0, 1), nullptr);
}

TEST(FaultInjection, FailedAllocationsGiveNullsNotCrashes) {
  // failNthAllocation(1) makes the very next allocation fail, and allocationFailed then reports
  // that it happened.
  pendrel::faults::failNthAllocation(1);
  EXPECT_EQ(SysAllocString(u"x"), nullptr);
  EXPECT_TRUE(pendrel::faults::allocationFailed());
  BSTR b = SysAllocString(u"x");  // only the one allocation fails
  EXPECT_NE(b, nullptr);
  SysFreeString(b);

  Variant text = fromText(u"copy me"), target;
  pendrel::faults::failNthAllocation(1);
  // When VariantCopy cannot allocate the copy of the text, it returns E_OUTOFMEMORY and leaves the
  // target empty rather than half filled.
  EXPECT_EQ(VariantCopy(&target, &text), E_OUTOFMEMORY);
  EXPECT_EQ(target.vt, VT_EMPTY);
  pendrel::faults::failNthAllocation(0);
}
