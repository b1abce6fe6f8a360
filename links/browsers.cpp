/*
 * Builds the process's provider list from registry keys and tracks the active choice. The
 * constructor reads the stored choice, then every key from providerKeyTexts in order, with
 * readProviders skipping IDs already listed. It then matches the choice against titles and IDs.
 * SetActive writes a new choice back, and Providers hands out the one lock-guarded list.
 */
#include "links/browsers.h"

#include "pendrel/ascii.h"
#include "support/launch.h"
#include "support/reg_wrap.h"
#include "support/version_information.h"

namespace pendrel::links {
namespace {

using support::TRegWrap;

// Appends the providers of the wrapper's current key that the list does not name yet, so the
// first key that names an ID wins.
void readProviders(TRegWrap& key, TBrowsers& list) {
  for (const std::string& name : key.GetValueNames()) {
    std::string data = key.ReadValue(name);
    TBrowser b;
    b.ID = name;
    // NextToken consumes the value's data, so the first token becomes the title and the next the
    // address template.
    b.Title = support::NextToken(data);
    b.URL = support::NextToken(data);
    if (list.indexOfId(b.ID) < 0) list.Add(std::move(b));
  }
}

}  // namespace

std::vector<std::string> providerKeyTexts(const std::string& userSid) {
  std::vector<std::string> keys = {
      kUserProviderKey,
      "HKLM\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider",
      "HKCU\\Software\\Nelvoran\\Tovrin Manual\\Provider",
      "HKCU\\Software\\Pimbrook Technology\\Oskarn\\Tovrin\\Global",
  };
  if (!userSid.empty()) {
    const std::string copies =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\InternetRegistry\\REGISTRY\\USER\\" + userSid;
    keys.push_back(copies + "\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider");
    keys.push_back(copies + "\\Software\\Nelvoran\\Tovrin Manual\\Provider");
  }
  return keys;
}

TBrowsers::TBrowsers() {
  TRegWrap reg(kChoiceKey);
  std::string choice = reg.ReadValue("Provider.Current");
  // LastAccess serves only when no current choice is stored.
  if (choice.empty()) choice = reg.ReadValue("Provider.LastAccess");
  for (const std::string& key : providerKeyTexts(support::TVersionInformation::GetUserSidText())) {
    // One wrapper is reused, moved to each key in turn.
    reg.SetKeyText(key);
    readProviders(reg, *this);
  }
  reg.CloseKey();
  if (!choice.empty()) {
    for (int i = 0; i < Count(); ++i) {
      // The first provider matching by title or ID, case folded, wins; with no match active_ stays
      // 0, even for an empty list.
      if (ascii::equalFolded(list_[i].Title, choice) || ascii::equalFolded(list_[i].ID, choice)) {
        active_ = i;
        break;
      }
    }
  }
}

const TBrowser* TBrowsers::Browser(int index) const {
  // The negative check comes before the cast, so -1 yields nullptr rather than a huge size_t
  // index.
  return index >= 0 && index < Count() ? &list_[static_cast<std::size_t>(index)] : nullptr;
}

TBrowser* TBrowsers::Browser(int index) {
  return index >= 0 && index < Count() ? &list_[static_cast<std::size_t>(index)] : nullptr;
}

void TBrowsers::SetActive(int index) {
  const TBrowser* b = Browser(index);
  if (!b) return;
  // active_ changes before the write, so it keeps the new index even if storing raises.
  active_ = index;
  TRegWrap(kChoiceKey).WriteValue("Provider.Current", b->ID);
}

TBrowser& TBrowsers::Add(TBrowser browser) { return list_.emplace_back(std::move(browser)); }

int TBrowsers::indexOfId(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (ascii::equalFolded(list_[static_cast<std::size_t>(i)].ID, id)) return i;
  return -1;
}

SharedProviders& Providers() {
  // Made once, by the first link object of the process; destroyed when the module is unloaded.
  static SharedProviders providers;
  return providers;
}

}  // namespace pendrel::links
