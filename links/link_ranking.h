// The order of the selection dialog's flat list for a filter text: every link's title scored
// against the text by MatchCalc (the match percentage of the two texts), best first. No window
// system here; the dialog, the benchmark and the tests call the same function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"

namespace pendrel::links {

struct Ranking {
  std::vector<int32_t> scores;      // per title, in the order given
  std::vector<std::size_t> order;   // indices into the titles, best score first
};

// Scores `titles` (in catalogue order) against `typed` through `scorer`'s MatchCalc with hit
// and miss factors 0 and match factor 1. Equal scores keep the catalogue order, so the list
// does not depend on what was typed before. Raises the scorer's error.
Ranking RankLinks(IStringFunctions& scorer, const Bstr& typed, std::span<const Bstr> titles);

}  // namespace pendrel::links
