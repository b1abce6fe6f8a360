// The ranking of the selection dialog's flat list, through the StringFunctions object the dialog
// uses: best match first, equal scores in catalogue order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/module_environment.h"
#include "links/link_ranking.h"
#include "pendrel/text.h"

using namespace pendrel;

namespace {

std::vector<Bstr> bstrs(const std::vector<std::string>& texts) {
  std::vector<Bstr> out;
  for (const std::string& t : texts) out.emplace_back(text::fromAnsi(t));
  return out;
}

}  // namespace

TEST(LinkRanking, BestFirstAndTiesInCatalogueOrder) {
  auto scorer = test::create<IStringFunctions>(CLSID_StringFunctions);
  ASSERT_TRUE(scorer);
  struct Case {
    std::string typed;
    std::vector<std::string> titles;
    std::vector<std::size_t> order;
  } cases[] = {
      {"calc", {"Mail the team", "Calculator", "Unit calculator"}, {1, 2, 0}},
      // Equal titles score alike and keep the order they came in, whichever way they are mixed.
      {"valve", {"Pump", "Valve", "Pump", "Valve"}, {1, 3, 0, 2}},
      {"pump", {"Pump", "Valve", "Pump", "Valve"}, {0, 2, 1, 3}},
      {"qqq", {"Pump", "Valve", "Mixer"}, {0, 1, 2}},
      {"calc", {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Bstr> titles = bstrs(c.titles);
    const links::Ranking r = links::RankLinks(*scorer, Bstr(text::fromAnsi(c.typed)), titles);
    EXPECT_EQ(r.order, c.order) << c.typed;
    ASSERT_EQ(r.scores.size(), c.titles.size()) << c.typed;
    for (std::size_t k = 1; k < r.order.size(); ++k)
      EXPECT_GE(r.scores[r.order[k - 1]], r.scores[r.order[k]]) << c.typed << " at " << k;
  }
}

TEST(LinkRanking, ScoreIsTheMatchPercentage) {
  auto scorer = test::create<IStringFunctions>(CLSID_StringFunctions);
  ASSERT_TRUE(scorer);
  const std::vector<Bstr> titles = bstrs({"Heat exchanger", "Valve"});
  const links::Ranking r = links::RankLinks(*scorer, Bstr(u"Valve"), titles);
  EXPECT_EQ(r.scores[1], 100);
  EXPECT_LT(r.scores[0], 100);
  EXPECT_EQ(r.order, (std::vector<std::size_t>{1, 0}));
}
