// StringFunctions through its slots, with texts beyond Windows-1252.
#include <gtest/gtest.h>

#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

TEST(StringFunctionsObject, ConvertsTextAtTheBoundary) {
  auto f = test::create<IStringFunctions>(CLSID_StringFunctions);
  ASSERT_TRUE(f);
  // Takes a pointer to any one-text method, passes `in` as a BSTR and returns the output text.
  auto call = [&](HRESULT (STDMETHODCALLTYPE IStringFunctions::*method)(BSTR, BSTR*), std::u16string_view in) {
    Bstr arg(in), out;
    EXPECT_EQ((f.get()->*method)(arg.get(), out.put()), S_OK);
    return std::u16string(out.view());
  };
  EXPECT_EQ(call(&IStringFunctions::Conflate, u"\u00C9T\u00C9S"), u"\u00E9t\u00E9");
  EXPECT_EQ(call(&IStringFunctions::SpreadNumbersOut, u"\uFF11\uFF12 12"), u"12") << "full-width digits are not digits";
  // Each of the two characters comes back as '?'.
  EXPECT_EQ(call(&IStringFunctions::Phonetic, u"\u4E2D\u6587"), u"??");
  EXPECT_EQ(call(&IStringFunctions::CheckNumberDigit, u"236"), u"6");
  int32_t hits = 0, misses = 0, match = 0;
  Bstr a(u"Pennsylvania"), b(u"Pencilvaneya");
  ASSERT_EQ(f->Match(a.get(), b.get(), &hits, &misses, &match), S_OK);
  EXPECT_EQ(hits, 16);
  EXPECT_EQ(misses, 8);
  EXPECT_EQ(match, 67);
  int32_t score = 0;
  // Weights 0, 1, 0 select the misses, so the score is the 8 misses that Match reports.
  ASSERT_EQ(f->MatchCalc(a.get(), b.get(), 0, 1, 0, &score), S_OK);
  EXPECT_EQ(score, 8);
}
