// What the Tovrin Manual options dialog shows and stores, through the link it works on and
// without any window: the entries of the provider list, the selected one, the position of the
// custom entry and the custom address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pendrel/OruPendrel.h"

namespace pendrel::links::ui {

struct ResourceChoices {
  std::vector<std::u16string> entries;  // provider titles, and "Custom" when there is no custom provider
  int selected = -1;                    // the active provider's entry, or -1
  int customIndex = -1;                 // the entry that stands for the custom provider
  std::u16string custom;                // the custom base address, "http://" when there is none
};

// Reads the choices from the link. Raises the link's error.
ResourceChoices readChoices(ITovrinLink& link);

// OK: stores the custom address when the custom entry is chosen, then makes the chosen provider
// active. Raises the link's error.
void storeChoice(ITovrinLink& link, int selected, int customIndex, std::u16string_view customText);

}  // namespace pendrel::links::ui
