// What the TovrinLink object does, on a provider list: addresses for actions and data, opening
// them in the browser, fetching data, and the custom provider and the active choice.
#pragma once

#include <string>

#include "links/browsers.h"
#include "links/http_client.h"

namespace pendrel::links {

struct Request {
  std::string source, version, code, data;  // working text
};

// The active provider's address for the action, or empty (no provider, no request word).
std::string GetUrl(const TBrowsers& providers, const Request& r, int action);
// The active provider's address for the data kind, or empty.
std::string DataUrl(const TBrowsers& providers, const Request& r, int kind);
// Opens the address with the desktop's default application for it (never running it, even
// when it names a program); raises the launch message when that fails. Nothing happens for an
// empty address.
void OpenAddress(const std::string& url);
// OpenAddress of the action's address.
void OpenAction(const TBrowsers& providers, const Request& r, int action);
// Fetches the address and gives the body as working text (Windows-1252 bytes); empty for an
// empty address.
std::string FetchAddress(const std::string& url, const HttpLimits& limits = {});
// FetchAddress of the data kind's address.
std::string FetchData(const TBrowsers& providers, const Request& r, int kind, const HttpLimits& limits = {});

// The custom provider's base address (or the active provider's when there is no custom one).
std::string ProviderCustom(const TBrowsers& providers);
// Adds or updates the provider "Custom" for base address `base` and stores it.
void SetProviderCustom(TBrowsers& providers, const std::string& base);
// Makes every provider whose ID equals `id` (without regard to case) active in turn.
void SetProviderActive(TBrowsers& providers, const std::string& id);
// The active provider's ID, or empty.
std::string ProviderActive(const TBrowsers& providers);

}  // namespace pendrel::links
