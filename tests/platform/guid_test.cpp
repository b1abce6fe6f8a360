/*
 * Exercises the text form of GUIDs: StringFromGUID2 writes the braced form, CLSIDFromString and
 * IIDFromString parse it back, and each malformed text is rejected with the output left at
 * GUID_NULL.
 */
#include <gtest/gtest.h>

#include "pendrel/com_util.h"

TEST(Guid, TextRoundTrip) {
  const IID iid = IID_IDispatch;
  OLECHAR buf[39];
  // 39 units hold the 38 characters plus the terminating NUL; the return value counts that NUL,
  // and a 38-unit buffer is refused with 0.
  ASSERT_EQ(StringFromGUID2(iid, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00020400-0000-0000-C000-000000000046}");
  GUID back{};
  EXPECT_EQ(CLSIDFromString(buf, &back), S_OK);
  EXPECT_EQ(back, iid);
  EXPECT_EQ(StringFromGUID2(iid, buf, 38), 0);  // too small a buffer
}

TEST(Guid, MalformedTextsAreRejected) {
  const char16_t* bad[] = {
      u"",
      u"{}",
      u"00020400-0000-0000-C000-000000000046",      // no braces
      u"{00020400-0000-0000-C000-00000000004}",     // one digit short
      u"{00020400-0000-0000-C000-0000000000466}",   // one digit long
      u"{00020400+0000-0000-C000-000000000046}",    // wrong separator
      u"{0002040G-0000-0000-C000-000000000046}",    // not hexadecimal
      u"{00020400-0000-0000-C000-000000000046",     // unclosed
      u"{\u0660\u0660020400-0000-0000-C000-0000000046}",  // non-ASCII digits
  };
  for (const char16_t* text : bad) {
    GUID g{};
    // The two parsers report the same bad text with different codes: CO_E_CLASSSTRING for a class
    // ID, E_INVALIDARG for an interface ID.
    EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING);
    EXPECT_EQ(g, GUID_NULL);
    EXPECT_EQ(IIDFromString(text, &g), E_INVALIDARG);
  }
  GUID g{};
  EXPECT_EQ(CLSIDFromString(u"{00020400-0000-0000-c000-000000000046}", &g), S_OK);  // lower case is fine
  // A null output pointer yields E_INVALIDARG even though the text is malformed too.
  EXPECT_EQ(CLSIDFromString(u"{x}", nullptr), E_INVALIDARG);
}
