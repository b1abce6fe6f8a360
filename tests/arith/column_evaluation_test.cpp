// IArithmeticColumns on the Arithmetic object: every row against a read of Value with a host
// that answers the row's values, bit for bit, and the refusals and failing rows.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pendrel/text.h"
#include "harness/module_environment.h"

using namespace pendrel;

namespace {

// Columns by name, as a host holds them.
struct Table {
  // The names are paired with the columns by position.
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;
  // The row count is taken from the first column, so the columns are taken to be of equal length.
  std::size_t rows() const { return columns.empty() ? 0 : columns[0].size(); }
  std::string joinedNames() const {
    std::string out;
    // The names are joined with single spaces, the form EvaluateColumns is given them in.
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }
};

// A value host answering names from the table at `row`: what a script calling Value per row does.
class RowHost final : public IArithmeticValueCallBack {
 public:
  // Only a reference is kept, so the table must outlive the host.
  explicit RowHost(const Table& table) : table_(table) {}
  std::size_t row = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IArithmeticCheckCallback && riid != IID_IArithmeticValueCallBack)
      return E_NOINTERFACE;
    *ppv = static_cast<IArithmeticValueCallBack*>(this);
    return S_OK;
  }
  // The counts are fixed: the host lives on the stack and is never deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR name, SHORT count, int32_t* checkData) override {
    for (std::size_t i = 0; i < table_.names.size(); ++i) {
      // Only names without arguments match, and checkData is the column index, so Value indexes
      // directly. For example, r gets 9.
      if (count == 0 && table_.names[i] == text::utf8Of(name)) return *checkData = static_cast<int32_t>(i), VARIANT_TRUE;
    }
    return VARIANT_FALSE;
  }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t column, double* result) override {
    *result = table_.columns[static_cast<std::size_t>(column)][row];
    return VARIANT_TRUE;
  }

 private:
  const Table& table_;
};

// Values of every kind a table holds: ordinary ones of both signs, zeros, tiny and huge ones,
// whole numbers (for mod and powers), and now and then a value that makes a row fail.
Table makeTable(std::size_t rows, unsigned seed) {
  Table t;
  // There is no "e": the equations use e as the constant, and a column named after it is refused.
  t.names = {"a", "b", "c", "d", "f", "g", "h", "i", "j", "r", "x", "y"};
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> ordinary(-50, 50);
  // Infinities and NaNs make the native form hand rows over to the reference.
  const double specials[] = {0.0,  -0.0, 1.0, -3.0, 7.0, 1e-300, -2.5e-310, 1e300, -1e308, 0.5, 2.0, 12.0,
                             HUGE_VAL, std::nan("")};
  for (std::size_t c = 0; c < t.names.size(); ++c) {
    std::vector<double> column(rows);
    // About one value in eight comes from specials. Every draw uses the one generator, so the seed
    // fixes the whole table.
    for (auto& v : column) v = gen() % 8 == 0 ? specials[gen() % std::size(specials)] : ordinary(gen);
    t.columns.push_back(std::move(column));
  }
  return t;
}

struct Outcome {
  HRESULT status = S_OK;
  // It starts at -7, so a call that never writes it is visible.
  int32_t failedRow = -7;
  std::u16string message;
};

class ColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = test::create<IArithmetic>(CLSID_Arithmetic);
    ASSERT_TRUE(object);
    columns = object.as<IArithmeticColumns>();
    ASSERT_TRUE(columns) << "QueryInterface answers IArithmeticColumns";
  }
  Outcome run(const std::string& equation, const Table& table, std::vector<double>& out, int32_t options = 0,
              int32_t threads = 1, const std::string* names = nullptr) {
    EXPECT_EQ(object->put_Equation(Bstr(text::fromUtf8(equation)).get()), S_OK);
    std::vector<const double*> addresses;
    // The column addresses go in the order of the names.
    for (const auto& c : table.columns) addresses.push_back(c.data());
    // -12345 marks rows that the call did not write.
    out.assign(table.rows(), -12345.0);
    Outcome o;
    // The arguments are the names, the address of the column pointers, the row count, the output
    // address, the options, the thread count, and the address that receives the first failing row.
    o.status = columns->EvaluateColumns(Bstr(text::fromUtf8(names ? *names : table.joinedNames())).get(),
                                        reinterpret_cast<intptr_t>(addresses.data()), static_cast<int32_t>(table.rows()),
                                        reinterpret_cast<intptr_t>(out.data()), options, threads,
                                        reinterpret_cast<intptr_t>(&o.failedRow));
    // The error record is read only on failure.
    if (FAILED(o.status)) o.message = test::takeErrorRecord().description;
    return o;
  }
  // What Value gives for each row: its bits, or its message.
  struct ByValue {
    std::vector<double> values;
    std::vector<std::u16string> messages;  // empty where the row succeeded
  };
  ByValue byValue(const std::string& equation, const Table& table) {
    // A separate object is used, so the object under test never has a callback.
    auto reader = test::create<IArithmetic>(CLSID_Arithmetic);
    RowHost host(table);
    EXPECT_EQ(reader->put_CallBack(&host), S_OK);
    EXPECT_EQ(reader->put_Equation(Bstr(text::fromUtf8(equation)).get()), S_OK);
    ByValue r;
    for (std::size_t row = 0; row < table.rows(); ++row) {
      host.row = row;
      double v = 0;
      const HRESULT hr = reader->get_Value(&v);
      r.values.push_back(v);
      r.messages.push_back(SUCCEEDED(hr) ? u"" : test::takeErrorRecord().description);
    }
    EXPECT_EQ(reader->put_CallBack(nullptr), S_OK);
    return r;
  }
  ComPtr<IArithmetic> object;
  ComPtr<IArithmeticColumns> columns;
};

// Variables, functions (those made native and those the fast form watches), powers, mod, the
// constants, comparisons and where.
const char* const kEquations[] = {
    "2*pi*r^2",
    "a+b*c-d/e+f*g-h+i*j",
    "x^2+y^3-x*y",
    "x^y",
    "x^-2",
    "abs(x)^0.5",
    "x mod y",
    "x % 3.5",
    "sqrt(x)+sin(y)-cos(x)*tan(y)",
    "exp(x/10)-ln(abs(y))+log(abs(x)+1)",
    "sinh(x/20)+cosh(y/20)+tanh(x)",
    "asin(x/50)+acos(y/50)+atan(x)+atan2(x,y)",
    "asinh(x)+acosh(abs(y)+1)+atanh(x/51)",
    "a/b/c/d",
    "(x>y)*a+(x<=y)*b+(a=b)+(a<>c)+(x & y)+(x | 0)",
    "where(x, (y>0))",
    "-x*1e300*y",
    "x*y*1e-300/a",
    "1/(x-y)+pi*e",
    "[x]*r-3",
};

TEST_F(ColumnsTest, EveryRowHasTheBitsOrTheFailureOfValue) {
  // The seed differs per row count, so the two sizes get different tables.
  for (const std::size_t rows : {40u, 700u}) {  // fast form below the native threshold, native form above
    const Table table = makeTable(rows, 7 + static_cast<unsigned>(rows));
    for (const char* equation : kEquations) {
      SCOPED_TRACE(std::string(equation) + " over " + std::to_string(rows) + " rows");
      const ByValue expected = byValue(equation, table);
      std::vector<double> out;
      // With option 1, failing rows are written as NaN and the run goes on. The status stays S_OK,
      // and failedRow names the first failure.
      const Outcome o = run(equation, table, out, /*NaN for failures*/ 1);
      ASSERT_EQ(o.status, S_OK) << text::toUtf8(o.message);
      int32_t firstFailure = -1;
      for (std::size_t row = 0; row < rows; ++row) {
        if (!expected.messages[row].empty()) {
          if (firstFailure < 0) firstFailure = static_cast<int32_t>(row);
          EXPECT_TRUE(std::isnan(out[row])) << "row " << row;
        } else {
          // Bits are compared, so -0.0 against 0.0 or a different result would show.
          EXPECT_EQ(std::bit_cast<uint64_t>(out[row]), std::bit_cast<uint64_t>(expected.values[row]))
              << "row " << row << ": " << out[row] << " against " << expected.values[row];
        }
      }
      EXPECT_EQ(o.failedRow, firstFailure);
      if (firstFailure < 0) continue;
      // Stopping at the first failing row: Value's message, then the row.
      const Outcome stopped = run(equation, table, out);
      EXPECT_EQ(stopped.status, E_UNEXPECTED);
      EXPECT_EQ(stopped.failedRow, firstFailure);
      EXPECT_EQ(stopped.message,
                expected.messages[static_cast<std::size_t>(firstFailure)] + u"\rRow: " +
                    text::fromUtf8(std::to_string(firstFailure)));
    }
  }
}

TEST_F(ColumnsTest, AFailingRowIsNamedInEitherModeAndOnEitherThread) {
  Table table;
  table.names = {"a", "b"};
  // Every row is 6 / 2 = 3 until a zero is put into b.
  table.columns = {std::vector<double>(20000, 6.0), std::vector<double>(20000, 2.0)};
  for (const int32_t threads : {1, 2}) {
    // The zeros are both early, both late, or one early and one late, so the lowest failing row
    // must be reported even when another fails as well.
    for (const std::vector<std::size_t>& zeros : std::vector<std::vector<std::size_t>>{{5, 9}, {15000, 19999}, {3, 15000}}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", first zero at " + std::to_string(zeros[0]));
      Table t = table;
      for (std::size_t z : zeros) t.columns[1][z] = 0;
      std::vector<double> out;
      const Outcome stopped = run("a/b", t, out, 0, threads);
      EXPECT_EQ(stopped.status, E_UNEXPECTED);
      EXPECT_EQ(stopped.failedRow, static_cast<int32_t>(zeros[0]));
      EXPECT_TRUE(stopped.message.starts_with(u"[AR000] Divide by zero.\r")) << text::toUtf8(stopped.message);
      EXPECT_TRUE(stopped.message.ends_with(u"\rRow: " + text::fromUtf8(std::to_string(zeros[0]))));
      for (std::size_t row = 0; row < zeros[0]; ++row) {
        // Only the rows before the failure are checked; rows after it may or may not be written.
        ASSERT_EQ(out[row], 3.0) << "rows before the failure are written";
      }
      const Outcome nan = run("a/b", t, out, 1, threads);
      EXPECT_EQ(nan.status, S_OK);
      // With NaN output, failedRow is still the first zero, not the last.
      EXPECT_EQ(nan.failedRow, static_cast<int32_t>(zeros[0]));
      for (std::size_t row = 0; row < out.size(); ++row) {
        const bool zero = std::find(zeros.begin(), zeros.end(), row) != zeros.end();
        ASSERT_EQ(std::isnan(out[row]), zero) << "row " << row;
        if (!zero) {
          ASSERT_EQ(out[row], 3.0) << "row " << row;
        }
      }
    }
  }
}

TEST_F(ColumnsTest, NamesWithoutColumnsRandomDrawsAndLanguageWordsAreRefused) {
  Table table = makeTable(10, 1);
  struct Case {
    const char* equation;
    std::string names;
    const char16_t* message;
  };
  // Missing columns are listed once each, in order of use, as "q, z", and the unused b is not an
  // error.
  const Case cases[] = {
      {"a+q*z+a+q", "a b", u"No column given for q, z"},
      {"a+f(a)", "a f", u"Columns give values, not functions: f called with arguments"},
      {"a+#6", "a", u"Random draws (# and the dice operator) are not evaluated over columns: rows would depend on their order"},
      {"2#6*a", "a", u"Random draws (# and the dice operator) are not evaluated over columns: rows would depend on their order"},
      {"a+e", "a e PI", u"Columns cannot be named as the equation's own constants and functions: e, PI"},
      {"a+(", "a", u"[AR007] Nothing to do."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    Table t = table;
    t.names.resize(2);
    // Three column addresses are passed, enough for the longest list of names; the names
    // themselves come from each case.
    t.columns.resize(3);
    std::vector<double> out;
    const Outcome o = run(c.equation, t, out, 0, 1, &c.names);
    EXPECT_EQ(o.status, E_UNEXPECTED);
    // Refusals come before any row: failedRow is -1 and the output keeps its sentinel.
    EXPECT_EQ(o.failedRow, -1);
    EXPECT_TRUE(o.message.starts_with(c.message)) << text::toUtf8(o.message);
    EXPECT_EQ(out[0], -12345.0) << "nothing written";
  }
}

TEST_F(ColumnsTest, TwoThreadsGiveTheSameBitsAsOne) {
  const Table table = makeTable(50000, 3);
  for (const char* equation : {"2*pi*r^2", "a+b*c-d/e+f*g-h+i*j", "x^y+sin(a)", "x mod y"}) {
    SCOPED_TRACE(equation);
    std::vector<double> one, two;
    ASSERT_EQ(run(equation, table, one, 1, 1).status, S_OK);
    ASSERT_EQ(run(equation, table, two, 1, 2).status, S_OK);
    // Option 1 is used for both runs, and the whole output is compared bit for bit.
    ASSERT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(double)), 0);
  }
}

TEST_F(ColumnsTest, AnEquationWithoutNamesFillsEveryRowOrFailsAtTheFirst) {
  Table table = makeTable(300, 2);
  std::vector<double> out;
  EXPECT_EQ(run("2*pi", table, out).status, S_OK);
  // With no names, every row gets the same value, 2π.
  EXPECT_EQ(out, std::vector<double>(300, 2 * M_PI));
  const Outcome o = run("1/0", table, out);
  EXPECT_EQ(o.failedRow, 0);
  // Row 0 fails first, so the message ends in "Row: 0". With option 1 the call succeeds and every
  // row is NaN, the last one included.
  EXPECT_EQ(o.message, u"[AR000] Divide by zero.\rStack: 1\rRow: 0");
  EXPECT_EQ(run("1/0", table, out, 1).status, S_OK);
  EXPECT_TRUE(std::isnan(out[299]));
}

TEST_F(ColumnsTest, BadArgumentsAreRefused) {
  const Table table = makeTable(4, 2);
  std::vector<double> out(4);
  int32_t failed = 0;
  const Bstr names(u"a");
  EXPECT_EQ(object->put_Equation(Bstr(u"a").get()), S_OK);
  const double* column = table.columns[0].data();
  // This is the address of one pointer, so it stands for a single column.
  const auto columnsAt = reinterpret_cast<intptr_t>(&column);
  const auto outAt = reinterpret_cast<intptr_t>(out.data());
  // A negative row count and option 2 are refused as invalid arguments, and null column or output
  // addresses as E_POINTER.
  EXPECT_EQ(columns->EvaluateColumns(names.get(), columnsAt, -1, outAt, 0, 1, 0), E_INVALIDARG);
  EXPECT_EQ(columns->EvaluateColumns(names.get(), columnsAt, 4, outAt, 2, 1, 0), E_INVALIDARG);
  EXPECT_EQ(columns->EvaluateColumns(names.get(), 0, 4, outAt, 0, 1, 0), E_POINTER);
  EXPECT_EQ(columns->EvaluateColumns(names.get(), columnsAt, 4, 0, 0, 1, 0), E_POINTER);
  EXPECT_EQ(columns->EvaluateColumns(names.get(), columnsAt, 4, outAt, 0, 1, reinterpret_cast<intptr_t>(&failed)), S_OK);
  EXPECT_EQ(failed, -1);
  // The equation "a" copies its column into the output unchanged.
  EXPECT_EQ(out[3], table.columns[0][3]);
  // This clears the error record left by the refused calls.
  test::takeErrorRecord();
}

}  // namespace
