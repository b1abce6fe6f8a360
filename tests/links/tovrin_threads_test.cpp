// TovrinLink objects on several threads, each thread with objects of its own, all on the one
// provider list of the process: the first objects are made on four threads at once (so the
// threads race to make the list), then each changes the custom and the active provider while
// the others read. ThreadSanitizer runs this in CI (scripts/tsan.sh); any build checks what the
// threads saw and what they leave.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "harness/module_environment.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

using namespace pendrel;
using registry::Key;
using registry::Root;
using registry::Value;

namespace {

class StoredProviders : public ::testing::Environment {
 public:
  void SetUp() override {
    Key::create(Root::CurrentUser, "Software\\Nelvoran\\Corvel Tovrin Manual\\Provider")
        .setValue("Alpha", Value::string("Alpha title,http://alpha/{2}?{0}"));
    Key::create(Root::CurrentUser, "Software\\Nelvoran\\Corvel Tovrin Manual\\Provider")
        .setValue("Beta", Value::string("Beta title,http://beta/{2}"));
  }
};
const auto* const kProviders = ::testing::AddGlobalTestEnvironment(new StoredProviders);

std::string textOf(HRESULT hr, const Bstr& b, std::vector<std::string>& problems, const char* what) {
  if (hr != S_OK) problems.push_back(std::string(what) + " failed");
  return text::toUtf8(b.view());
}

// One thread's work: its own two objects, made when all threads are ready; rounds of changes
// and readings. Whatever it saw amiss goes into `problems`.
void work(int thread, std::atomic<int>& ready, int threads, std::vector<std::string>& problems) {
  ++ready;
  while (ready < threads) std::this_thread::yield();
  auto first = test::create<ITovrinLink>(CLSID_TovrinLink);
  auto second = test::create<ITovrinLink>(CLSID_TovrinLink);
  if (!first || !second) {
    problems.push_back("an object could not be made");
    return;
  }
  const std::string mine = "http://t" + std::to_string(thread) + "/tv";
  for (int round = 0; round < 40; ++round) {
    ITovrinLink& link = round % 2 ? *first : *second;
    if (link.put_ProviderCustom(Bstr(text::fromUtf8(mine)).get()) != S_OK) problems.push_back("ProviderCustom put");
    if (link.put_ProviderActive(Bstr(round % 3 ? u"Custom" : u"alpha").get()) != S_OK)
      problems.push_back("ProviderActive put");
    int32_t count = 0;
    link.get_ProviderCount(&count);
    if (count != 3) problems.push_back("count " + std::to_string(count));
    Bstr b;
    for (int32_t i = 0; i < count; ++i) {
      const std::string id = textOf(link.get_ProviderID(i, b.put()), b, problems, "ProviderID");
      if (id != "Alpha" && id != "Beta" && id != "Custom") problems.push_back("provider " + id);
      textOf(link.get_ProviderTitle(i, b.put()), b, problems, "ProviderTitle");
    }
    const std::string url = textOf(link.GetUrl(Bstr(u"S").get(), Bstr(u"V").get(), tvaHome, Bstr(u"C").get(),
                                               Bstr(u"D").get(), b.put()),
                                   b, problems, "GetUrl");
    if (url.rfind("http://", 0) != 0) problems.push_back("address " + url);
    const std::string custom = textOf(link.get_ProviderCustom(b.put()), b, problems, "ProviderCustom");
    if (custom.rfind("http://t", 0) != 0) problems.push_back("custom " + custom);
    textOf(link.get_ProviderActive(b.put()), b, problems, "ProviderActive");
  }
}

}  // namespace

TEST(TovrinLinkThreads, FirstObjectsOnFourThreadsShareOneList) {
  constexpr int kThreads = 4;
  std::atomic<int> ready{0};
  std::vector<std::vector<std::string>> problems(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { work(t, ready, kThreads, problems[static_cast<std::size_t>(t)]); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(problems[static_cast<std::size_t>(t)], std::vector<std::string>{}) << "thread " << t;

  // One list: the custom provider was added once, and every thread's objects saw it.
  auto link = test::create<ITovrinLink>(CLSID_TovrinLink);
  ASSERT_TRUE(link);
  int32_t count = 0;
  EXPECT_EQ(link->get_ProviderCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  Bstr id;
  EXPECT_EQ(link->get_ProviderID(2, id.put()), S_OK);
  EXPECT_EQ(std::u16string(id.view()), u"Custom");
}
