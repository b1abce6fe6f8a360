/*
 * Builds a provider's address for a request from the active provider's URL template, then opens it
 * on the desktop or fetches it over HTTP. It also keeps the custom provider and the active choice.
 * Every address passes through addressFor, so an empty address means there is no active provider
 * or no request word. Every caller then passes that empty address through as a no-op.
 */
#include "links/tovrin_link.h"

#include "base/errors.h"
#include "links/tovrin_request.h"
#include "pendrel/ascii.h"
#include "pendrel/shell.h"
#include "pendrel/text.h"
#include "support/launch.h"
#include "support/reg_wrap.h"

namespace pendrel::links {
namespace {

// The values follow the RequestValues order, so with the custom template and action 1 the address
// ends in "CODE=<code>&SOURCE=<source>&VERSION=<version>&COMMAND=TEXT&DATA=<data>".
std::string addressFor(const TBrowsers& providers, const Request& r, std::optional<std::string_view> word) {
  const TBrowser* active = providers.Browser(providers.Active());
  if (!active || !word) return {};
  return ExpandTemplate(active->URL, {r.code, r.code, std::string(*word), r.source, r.version, r.data});
}

}  // namespace

std::string GetUrl(const TBrowsers& providers, const Request& r, int action) {
  return addressFor(providers, r, actionWord(action));
}

std::string DataUrl(const TBrowsers& providers, const Request& r, int kind) {
  return addressFor(providers, r, dataWord(kind));
}

void OpenAddress(const std::string& url) {
  if (url.empty()) return;
  // Only ever shown: an address that names a program file opens like any other document.
  const int result = shellOpenDocument(text::ansiToUtf8(url));
  // A result of 32 or less counts as failure, and the launch message for that result and address
  // is raised.
  if (result <= 32) throw Error(support::LaunchErrorText(result, url));
}

void OpenAction(const TBrowsers& providers, const Request& r, int action) { OpenAddress(GetUrl(providers, r, action)); }

std::string FetchAddress(const std::string& url, const HttpLimits& limits) {
  return url.empty() ? std::string() : httpGet(url, limits);
}

std::string FetchData(const TBrowsers& providers, const Request& r, int kind, const HttpLimits& limits) {
  return FetchAddress(DataUrl(providers, r, kind), limits);
}

std::string ProviderCustom(const TBrowsers& providers) {
  std::string base;
  if (const TBrowser* custom = providers.Browser(providers.indexOfId("Custom"))) base = baseAddressOf(custom->URL);
  // This falls back to the active provider when there is no custom entry or its base is empty.
  if (base.empty() && providers.Count() > 0) base = baseAddressOf(providers.Browser(providers.Active())->URL);
  return base;
}

void SetProviderCustom(TBrowsers& providers, const std::string& base) {
  const std::string pattern = customTemplate(base);
  TBrowser* custom = providers.Browser(providers.indexOfId("Custom"));
  // An existing custom entry keeps its title and only gets the new template. Otherwise a new entry
  // with ID "Custom" is added.
  if (custom)
    custom->URL = pattern;
  else
    custom = &providers.Add({"Custom", "Custom provider", pattern});
  // The entry is stored under its ID as the quoted title and the quoted template, joined by a
  // comma.
  support::TRegWrap(kUserProviderKey)
      .WriteValue(custom->ID, support::QuoteField(custom->Title) + "," + support::QuoteField(custom->URL));
}

void SetProviderActive(TBrowsers& providers, const std::string& id) {
  // There is no break, so with several matching IDs the last one stays active. With no match the
  // active choice is left as it was.
  for (int i = 0; i < providers.Count(); ++i)
    if (ascii::equalFolded(providers.Browser(i)->ID, id)) providers.SetActive(i);
}

std::string ProviderActive(const TBrowsers& providers) {
  const TBrowser* active = providers.Browser(providers.Active());
  return active ? active->ID : std::string();
}

}  // namespace pendrel::links
