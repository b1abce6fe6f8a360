#include "chem/molecular_weight_calc.h"

#include <charconv>
#include <vector>

#include "arith/messages.h"
#include "chem/element_table.h"
#include "base/errors.h"
#include "pendrel/number_text.h"
#include "pendrel/ascii.h"

namespace pendrel::chem {
namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
using ascii::isLower;
using ascii::isUpper;
bool isSeparator(char c) { return c == ',' || c == '.' || c == ':'; }

bool equalsIgnoringCase(const std::string& a, const char* b) { return ascii::equalFolded(a, b); }

std::string notAFloat(const std::string& text) { return arith::format(arith::Common::NotFloat, text); }

using Real = long double;  // sums and products wider than double

// The parser: a read position over the formula. Groups are kept on an explicit stack, so
// bracket nesting of any depth costs heap, not call stack.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::size_t position() const { return pos_; }
  char at() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }

  Real parseCount() {
    skipBlanks();
    if (at() == '[') {
      ++pos_;
      std::size_t close = text_.find(']', pos_);
      std::string inside = text_.substr(pos_, close == std::string::npos ? std::string::npos : close - pos_);
      pos_ = close == std::string::npos ? text_.size() : close + 1;
      auto value = parseDecimal(inside);
      if (!value) throw Error(notAFloat(inside));
      return *value;
    }
    if (!isDigit(at())) return 1;
    Real numerator = digitRun();
    if (at() == '/' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1])) {
      ++pos_;
      Real denominator = digitRun();
      if (denominator == 0)
        throw Error(arith::text(numerator == 0 ? arith::Common::InvalidOperation : arith::Common::DivisionByZero));
      return numerator / denominator;
    }
    return numerator;
  }

  // ParseGroup at every level, with the levels on a stack.
  Real parseGroup() {
    std::vector<Group> groups;
    skipBlanks();
    groups.push_back({0, parseCount()});
    for (;;) {
      if (step(groups)) continue;
      // The innermost group ends here; its weight goes to the group that opened it.
      for (;;) {
        const Real g = groups.back().sum;
        groups.pop_back();
        if (groups.empty()) return g;
        if (!(g > 0) || at() != ')') continue;  // the enclosing group stops here too
        ++pos_;
        const Real k = parseCount();
        groups.back().sum += k * (groups.back().multiplier * g);
        break;
      }
    }
  }

 private:
  struct Group {
    Real sum;
    Real multiplier;
  };

  // One item of the innermost group; false when that group ends.
  bool step(std::vector<Group>& groups) {
    Group& group = groups.back();
    skipBlanks();
    const char c = at();
    if (isSeparator(c)) {
      ++pos_;
      group.multiplier = parseCount();
      return true;
    }
    if (c == '(') {
      ++pos_;
      skipBlanks();
      const Real m = parseCount();
      groups.push_back({0, m});  // `group` is not used after this
      return true;
    }
    if (!isUpper(c)) return false;  // ")", the end, or anything not an item
    const std::size_t start = pos_++;
    while (isLower(at())) ++pos_;
    const std::string word = text_.substr(start, pos_ - start);
    if (at() == '=') {  // a labelled fragment with its weight given
      ++pos_;
      group.sum += parseCount() * group.multiplier;
      return true;
    }
    const int32_t element = TMolecularWeightCalc::FindElement(word);
    if (element == 0) {
      pos_ = start;
      return false;
    }
    const Real k = parseCount();
    group.sum += k * (static_cast<Real>(TMolecularWeightCalc::ElementWeight(element)) * group.multiplier);
    return true;
  }

  Real digitRun() {
    const std::size_t start = pos_;
    while (isDigit(at())) ++pos_;
    double v = 0;
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, v);
    if (ec != std::errc()) throw Error(notAFloat(text_.substr(start, pos_ - start)));
    return v;
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

double TMolecularWeightCalc::ElementWeight(int32_t index) {
  return index >= 1 && index <= kElementCount ? ElementTable[static_cast<std::size_t>(index - 1)].Weight : 0;
}

int32_t TMolecularWeightCalc::FindElement(const std::string& text) {
  for (int32_t i = 0; i < kElementCount; ++i) {
    const TElement& e = ElementTable[static_cast<std::size_t>(i)];
    const char* field = text.size() <= 2 ? e.Symbol : e.Name;
    if (equalsIgnoringCase(text, field)) return i + 1;
  }
  if (equalsIgnoringCase(text, "Sulfur")) return FindElement("Sulphur");
  return 0;
}

double TMolecularWeightCalc::Calculate(const std::string& formula, std::string& unused,
                                       const ExpressionEvaluator& evaluate) {
  unused.clear();
  if (formula.empty()) return 0;
  Parser parser(formula);
  parser.skipBlanks();
  Real result;
  if (parser.at() == '=') {
    result = evaluate(formula.substr(parser.position() + 1));  // the position stays on the "="
  } else {
    result = parser.parseGroup();
  }
  parser.skipBlanks();
  unused = formula.substr(parser.position());
  return static_cast<double>(result);
}

}  // namespace pendrel::chem
