/*
 * Scores every title against the typed text and orders the indices best first with a stable sort,
 * so scores {50,80,50} give order {1,0,2}; a failing score raises and no ranking is returned.
 */
#include "links/link_ranking.h"

#include <algorithm>
#include <numeric>

#include "base/errors.h"

namespace pendrel::links {

Ranking RankLinks(IStringFunctions& scorer, const Bstr& typed, std::span<const Bstr> titles) {
  Ranking r;
  r.scores.resize(titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i)
    checkStatus(scorer.MatchCalc(typed.get(), titles[i].get(), 0, 0, 1, &r.scores[i]));
  r.order.resize(titles.size());
  std::iota(r.order.begin(), r.order.end(), std::size_t{0});
  std::stable_sort(r.order.begin(), r.order.end(),
                   [&](std::size_t a, std::size_t b) { return r.scores[a] > r.scores[b]; });
  return r;
}

}  // namespace pendrel::links
