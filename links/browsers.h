// The Tovrin Manual's providers: TBrowser is one provider (an ID, a title shown to people and an
// address template), TBrowsers the list read from the registry's provider keys together with the
// active choice, which it stores when it changes. One list serves the whole process.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace pendrel::links {

struct TBrowser {
  std::string ID;     // the registry value name it was found under, or "Custom"
  std::string Title;  // working text
  std::string URL;    // address template, expanded by ExpandTemplate
};

// "HKCU\Software\Nelvoran\Corvel Tovrin Manual": "Provider.Current" and "Provider.LastAccess".
inline constexpr const char* kChoiceKey = "HKCU\\Software\\Nelvoran\\Corvel Tovrin Manual";
// The first provider key, where the custom provider is stored.
inline constexpr const char* kUserProviderKey = "HKCU\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider";

// The provider keys in the order they are read; the last two (the web browser's per-user copies)
// only when the user's security identifier is known.
std::vector<std::string> providerKeyTexts(const std::string& userSid);

class TBrowsers {
 public:
  // Reads the stored choice and every provider key.
  TBrowsers();
  TBrowsers(const TBrowsers&) = delete;
  TBrowsers& operator=(const TBrowsers&) = delete;

  int Count() const { return static_cast<int>(list_.size()); }
  // The provider at `index`, or nullptr outside the list.
  const TBrowser* Browser(int index) const;
  TBrowser* Browser(int index);
  int Active() const { return active_; }
  // Makes the provider active and stores its ID as "Provider.Current"; an index outside the list
  // changes nothing. Raises the registry's message when the choice cannot be stored.
  void SetActive(int index);
  TBrowser& Add(TBrowser browser);
  // The first provider whose ID equals `id` without regard to case, or -1.
  int indexOfId(const std::string& id) const;

 private:
  std::vector<TBrowser> list_;
  int active_ = 0;
};

// The list behind every TovrinLink object of the process. Objects on several threads share it:
// each reading and each change holds its lock, so no reader sees a list half changed or a
// provider that a change moved. Whatever a reading takes out it copies before the lock goes.
class SharedProviders {
 public:
  template <class F>
  auto read(F&& f) const {
    std::shared_lock lock(mutex_);
    return f(static_cast<const TBrowsers&>(list_));
  }
  template <class F>
  auto change(F&& f) {
    std::unique_lock lock(mutex_);
    return f(list_);
  }

 private:
  mutable std::shared_mutex mutex_;
  TBrowsers list_;
};

// The process-wide list, read from the registry once, on first use (whichever thread comes
// first; the others wait for it), and freed with the module.
SharedProviders& Providers();

}  // namespace pendrel::links
