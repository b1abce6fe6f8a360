// The MolecularWeight object through its slots and late-bound.
#include <gtest/gtest.h>

#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// Each test gets a new object from the harness. The getters use EXPECT, so a failed call is
// reported and the value is still returned; weight starts at -1 so an unwritten out parameter
// stands out.
class MolecularWeightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = test::create<IMolecularWeight>(CLSID_MolecularWeight);
    ASSERT_TRUE(object);
  }
  void set(std::u16string_view f) { ASSERT_EQ(object->put_Formula(Bstr(f).get()), S_OK); }
  double weight() {
    double w = -1;
    EXPECT_EQ(object->get_MolecularWeight(&w), S_OK);
    return w;
  }
  std::u16string formula() {
    Bstr b;
    EXPECT_EQ(object->get_Formula(b.put()), S_OK);
    return std::u16string(b.view());
  }
  std::u16string unused() {
    Bstr b;
    EXPECT_EQ(object->get_Unused(b.put()), S_OK);
    return std::u16string(b.view());
  }
  ComPtr<IMolecularWeight> object;
};

}  // namespace

TEST_F(MolecularWeightTest, NewObjectAndLazyCalculation) {
  // A new object has an empty formula and Unused, and weight 0.
  EXPECT_EQ(formula(), u"");
  EXPECT_EQ(unused(), u"");
  EXPECT_EQ(weight(), 0);

  set(u"H2O");
  EXPECT_EQ(weight(), 18.0152);
  EXPECT_EQ(formula(), u"H2O");
  EXPECT_EQ(unused(), u"");

  set(u" NaCl xyz ");
  // Formula reads back as "NaCl", the part that was used, whichever property is read first.
  EXPECT_EQ(unused(), u"xyz ") << "reading Unused first also settles the rest";
  EXPECT_EQ(formula(), u"NaCl");
  EXPECT_DOUBLE_EQ(weight(), 58.4428);

  set(u"=2*3");
  // For an expression the weight is the evaluator's result, Unused holds the whole text and
  // Formula is empty.
  EXPECT_EQ(weight(), 6);
  EXPECT_EQ(unused(), u"=2*3");
  EXPECT_EQ(formula(), u"");
}

TEST_F(MolecularWeightTest, AFailureIsReportedOnce) {
  set(u"H[abc]");
  double w = -1;
  // The first read fails with E_UNEXPECTED yet still writes 0, and leaves an error record carrying
  // the object's source name.
  EXPECT_EQ(object->get_MolecularWeight(&w), E_UNEXPECTED);
  EXPECT_EQ(w, 0);
  auto record = test::takeErrorRecord();
  EXPECT_EQ(record.description, u"'abc' is not a valid floating point value");
  EXPECT_EQ(record.source, u"OruPendrel.MolecularWeight");
  EXPECT_EQ(weight(), 0) << "the second read succeeds with the stored value";
  EXPECT_EQ(formula(), u"H[abc]");
  EXPECT_EQ(unused(), u"");

  set(u"=1/0");
  EXPECT_EQ(object->get_MolecularWeight(&w), E_UNEXPECTED);
  // An evaluation failure returns E_UNEXPECTED and passes the Arithmetic object's message through
  // in the record.
  EXPECT_EQ(test::takeErrorRecord().description, u"[AR000] Divide by zero.\rStack: 1")
      << "the Arithmetic object's failure comes back with its message";
  set(u"=");
  EXPECT_EQ(object->get_MolecularWeight(&w), E_UNEXPECTED);
  EXPECT_EQ(test::takeErrorRecord().description, u"[AR007] Nothing to do") << "trailing punctuation trimmed";
}

TEST_F(MolecularWeightTest, OneShotConversionLeavesTheObjectAlone) {
  set(u"H2O");
  Bstr unusedOut;
  double w = 0;
  // A one-shot conversion returns its weight and unused text through its arguments; the stored H2O
  // state is checked below to be unchanged.
  ASSERT_EQ(object->FormulaToMolecularWeight(Bstr(u"CuSO4.5H2O xx").get(), unusedOut.put(), &w), S_OK);
  EXPECT_EQ(w, 249.6796);
  EXPECT_EQ(unusedOut.view(), u"xx");
  EXPECT_EQ(formula(), u"H2O");
  EXPECT_EQ(weight(), 18.0152);

  // Starts non-null so the test can see the failed call write nullptr. The value is only compared,
  // never dereferenced.
  BSTR failedUnused = reinterpret_cast<BSTR>(0x1);
  w = 5;
  EXPECT_EQ(object->FormulaToMolecularWeight(Bstr(u"H[x]").get(), &failedUnused, &w), E_UNEXPECTED);
  EXPECT_EQ(failedUnused, nullptr);
  EXPECT_EQ(w, 0);
  test::takeErrorRecord();
}

TEST_F(MolecularWeightTest, LateBound) {
  auto dispatch = object.as<IDispatch>();
  std::u16string name = u"FormulaToMolecularWeight";
  LPOLESTR names[] = {name.data()};
  DISPID id;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  Variant formulaArg, unusedTarget, ref, result;
  formulaArg.vt = VT_BSTR;
  formulaArg.bstrVal = SysAllocString(u"CuSO4.5H2O");
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &unusedTarget;
  // DISPPARAMS lists arguments last first, so the by-reference Unused target comes before the
  // formula.
  VARIANT args[] = {ref, formulaArg};
  DISPPARAMS dp{args, nullptr, 2, 0};
  ASSERT_EQ(dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.dblVal, 249.6796);
  EXPECT_EQ(unusedTarget.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(unusedTarget.bstrVal), 0u);
  // Marked empty before the destructors run, so ref's destructor no longer sees the by-reference
  // pointer to unusedTarget.
  ref.vt = VT_EMPTY;
}
