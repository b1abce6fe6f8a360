// The built-in table of elements.
#pragma once

#include <array>

namespace pendrel::chem {

struct TElement {
  const char* Symbol;  // one or two characters
  const char* Name;    // British form: "Sulphur", "Aluminium", "Caesium"
  double Weight;
};

constexpr int kElementCount = 105;

// Row i of the table is ElementTable[i - 1].
extern const std::array<TElement, kElementCount> ElementTable;

}  // namespace pendrel::chem
