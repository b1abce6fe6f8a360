/*
 * Reads the provider list of an ITovrinLink into ResourceChoices and writes the user's pick back.
 * Each failing status becomes an exception through checkStatus.
 */
#include "links/ui/resource_options.h"

#include "base/errors.h"
#include "pendrel/ascii.h"
#include "pendrel/com_util.h"

namespace pendrel::links::ui {
namespace {

// The status is checked before the string is read, so a failed call throws instead of giving an
// empty text.
std::u16string text(HRESULT hr, const Bstr& b) {
  checkStatus(hr);
  return std::u16string(b.view());
}

std::u16string providerId(ITovrinLink& link, int index) {
  Bstr id;
  return text(link.get_ProviderID(index, id.put()), id);
}

}  // namespace

ResourceChoices readChoices(ITovrinLink& link) {
  ResourceChoices c;
  int32_t count = 0;
  checkStatus(link.get_ProviderCount(&count));
  Bstr activeText;
  const std::u16string active = text(link.get_ProviderActive(activeText.put()), activeText);
  for (int i = 0; i < count; ++i) {
    Bstr title;
    c.entries.push_back(text(link.get_ProviderTitle(i, title.put()), title));
    const std::u16string id = providerId(link, i);
    // The custom provider is found by ID, ignoring letter case; if several IDs match, the last one
    // wins.
    if (ascii::equalFolded<char16_t>(id, u"Custom")) {
      c.customIndex = i;
      Bstr custom;
      c.custom = text(link.get_ProviderCustom(custom.put()), custom);
    }
    if (id == active) c.selected = i;  // exactly, letter case and all
  }
  // When the link has no custom provider, a "Custom" entry is added after the real ones.
  if (c.customIndex < 0) {
    c.entries.push_back(u"Custom");
    c.customIndex = static_cast<int>(c.entries.size()) - 1;
    c.custom = u"http://";
  }
  return c;
}

void storeChoice(ITovrinLink& link, int selected, int customIndex, std::u16string_view customText) {
  // The custom address is stored before activation.
  if (selected == customIndex) checkStatus(link.put_ProviderCustom(Bstr(customText).get()));
  // With no selection the ID is empty and nothing changes.
  checkStatus(link.put_ProviderActive(Bstr(providerId(link, selected)).get()));
}

}  // namespace pendrel::links::ui
