// The Tovrin link's work on a provider list read from a sandboxed registry: the providers and
// the stored choice, addresses, the custom provider, and data fetched from a server on the
// loopback address.
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness/recording_desktop.h"
#include "harness/test_helpers.h"
#include "harness/sandbox.h"
#include "links/browsers.h"
#include "links/loopback_server.h"
#include "links/tovrin_link.h"
#include "links/tovrin_request.h"
#include "pendrel/registry.h"
#include "support/launch.h"
#include "support/version_information.h"

using namespace pendrel;
using namespace pendrel::links;
using registry::Key;
using registry::Root;
using registry::Value;

namespace {

using test::errorOf;

// Registered during static initialisation, so the recording desktop is in place before any test;
// the program test reads what it records from PENDREL_RECORD.
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new test::RecordingDesktop(ARGUMENT_RECORDER));

// Writes one provider value: the value name is the ID and the data is "title,address".
void provider(Root root, const std::string& path, const std::string& id, const std::string& data) {
  Key::create(root, path).setValue(id, Value::string(data));
}

// Returns "<missing>" when either the key or the value is absent, so an absent value never equals
// stored text.
std::string stored(Root root, const std::string& path, const std::string& name) {
  auto key = Key::open(root, path);
  auto v = key ? key->value(name) : std::nullopt;
  return v ? v->text() : "<missing>";
}

const char* kUserKey = "Software\\Nelvoran\\Corvel Tovrin Manual\\Provider";
const char* kChoice = "Software\\Nelvoran\\Corvel Tovrin Manual";

// Lists the IDs in the order they hold in the list.
std::vector<std::string> idsOf(const TBrowsers& b) {
  std::vector<std::string> ids;
  for (int i = 0; i < b.Count(); ++i) ids.push_back(b.Browser(i)->ID);
  return ids;
}

}  // namespace

TEST(Providers, ReadFromTheSixKeysInOrderTheFirstKeyNamingAnIdWins) {
  test::ScopedRegistry sandbox("providers-order");
  // The SID must start with "S-1-22-1-" because the fifth and sixth keys are built under this
  // user's copy path.
  const std::string sid = support::TVersionInformation::GetUserSidText();
  ASSERT_EQ(sid.rfind("S-1-22-1-", 0), 0u);
  // Copies of the user's keys kept under this path are read as the fifth and sixth keys.
  const std::string copies = "Software\\Microsoft\\Internet Explorer\\InternetRegistry\\REGISTRY\\USER\\" + sid;
  provider(Root::CurrentUser, kUserKey, "Shared", "User title,http://user/{2}");
  provider(Root::CurrentUser, kUserKey, "A1", "First,http://a1");
  // "shared" differs from "Shared" only in case; the user key is read first, so its entry stays
  // and this one is dropped.
  provider(Root::LocalMachine, kUserKey, "shared", "Machine title,http://machine/{2}");  // same ID, ignored
  provider(Root::LocalMachine, kUserKey, "M1", "Machine one,http://m1");
  provider(Root::CurrentUser, "Software\\Nelvoran\\Tovrin Manual\\Provider", "Old", "Old key,http://old");
  provider(Root::CurrentUser, "Software\\Pimbrook Technology\\Oskarn\\Tovrin\\Global", "Legacy", "Legacy,http://l");
  provider(Root::CurrentUser, copies + "\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider", "Copy5", "Five,http://5");
  provider(Root::CurrentUser, copies + "\\Software\\Nelvoran\\Tovrin Manual\\Provider", "Copy6", "Six,http://6");
  // "old" repeats the ID "Old" from the third key, so it is dropped as well.
  provider(Root::CurrentUser, copies + "\\Software\\Nelvoran\\Tovrin Manual\\Provider", "old", "Again,http://x");

  TBrowsers b;
  // Seven IDs in key order: user, machine, old key, legacy key, then the two copies, each key's
  // values in the order they were written.
  EXPECT_EQ(idsOf(b), (std::vector<std::string>{"Shared", "A1", "M1", "Old", "Legacy", "Copy5", "Copy6"}));
  EXPECT_EQ(b.Browser(0)->Title, "User title");
  EXPECT_EQ(b.Browser(0)->URL, "http://user/{2}");
  EXPECT_EQ(b.Active(), 0);
  // Index 7 equals the count, so it is outside the list, like -1.
  EXPECT_EQ(b.Browser(7), nullptr);
  EXPECT_EQ(b.Browser(-1), nullptr);
}

TEST(Providers, KeyTextsAndTheMissingIdentifier) {
  // With an empty SID the two copy keys are left out, which leaves four.
  const auto keys = providerKeyTexts("");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], "HKCU\\Software\\Nelvoran\\Corvel Tovrin Manual\\Provider");
  EXPECT_EQ(keys[3], "HKCU\\Software\\Pimbrook Technology\\Oskarn\\Tovrin\\Global");
  const auto all = providerKeyTexts("S-1-22-1-7");
  ASSERT_EQ(all.size(), 6u);
  // The copy keys are written with the long root name, HKEY_CURRENT_USER, and not HKCU.
  EXPECT_EQ(all[5],
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\InternetRegistry\\REGISTRY\\USER\\S-1-22-1-7"
            "\\Software\\Nelvoran\\Tovrin Manual\\Provider");
}

TEST(Providers, StoredChoiceByIdOrTitle) {
  struct Case {
    const char* current;
    const char* lastAccess;
    bool machine;  // the choice stored for the machine only
    int active;
  };
  // active is the expected index in Alpha=0, Beta=1, Gamma=2; a choice that matches nothing, or no
  // choice at all, gives 0.
  const Case cases[] = {
      {"beta", nullptr, false, 1},         // an ID, any case
      {"Gamma Title", nullptr, false, 2},  // a Title
      {nullptr, "BETA TITLE", false, 1},   // the last access stands in for an empty current choice
      {"", "Gamma", false, 2},
      {"Beta", nullptr, true, 1},          // read from the machine when the user has none
      {"nothing like it", nullptr, false, 0},
      {nullptr, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own sandbox, so no value stored for one case carries into the next.
    test::ScopedRegistry sandbox("providers-choice");
    for (const char* id : {"Alpha", "Beta", "Gamma"})
      provider(Root::CurrentUser, kUserKey, id, std::string(id) + " Title,http://" + id);
    const Root where = c.machine ? Root::LocalMachine : Root::CurrentUser;
    // In the case {"", "Gamma"} an empty current choice counts as none, and the last access
    // "Gamma" selects index 2.
    if (c.current) Key::create(where, kChoice).setValue("Provider.Current", Value::string(c.current));
    if (c.lastAccess) Key::create(where, kChoice).setValue("Provider.LastAccess", Value::string(c.lastAccess));
    TBrowsers b;
    EXPECT_EQ(b.Active(), c.active) << (c.current ? c.current : "-") << " / " << (c.lastAccess ? c.lastAccess : "-");
  }
}

TEST(Providers, ValueFormats) {
  test::ScopedRegistry sandbox("providers-format");
  // With no comma the whole text becomes the title and the address is empty.
  provider(Root::CurrentUser, kUserKey, "NoComma", "Just a title");
  // Double or single quotes keep a comma inside a field, and any field after the second is
  // ignored.
  provider(Root::CurrentUser, kUserKey, "Quoted", "\"Smith, Jones & Co\",'http://x/?a={0}',ignored");
  provider(Root::CurrentUser, kUserKey, "Empty", "");
  TBrowsers b;
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Browser(0)->Title, "Just a title");
  EXPECT_EQ(b.Browser(0)->URL, "");
  EXPECT_EQ(b.Browser(1)->Title, "Smith, Jones & Co");
  EXPECT_EQ(b.Browser(1)->URL, "http://x/?a={0}");
  EXPECT_EQ(b.Browser(2)->Title, "");
  // A provider without a template gives an empty address.
  EXPECT_EQ(GetUrl(b, {"S", "V", "C", "D"}, 4), "");
}

TEST(Providers, SetActiveStoresTheIdAndIgnoresIndexesOutsideTheList) {
  test::ScopedRegistry sandbox("providers-active");
  provider(Root::CurrentUser, kUserKey, "Alpha", "A,http://a");
  provider(Root::CurrentUser, kUserKey, "Beta", "B,http://b");
  TBrowsers b;
  // Besides changing the index, SetActive writes the provider's ID, "Beta", as the stored choice.
  b.SetActive(1);
  EXPECT_EQ(b.Active(), 1);
  EXPECT_EQ(stored(Root::CurrentUser, kChoice, "Provider.Current"), "Beta");
  // Indexes 2 and -1 lie outside the two-provider list, so neither changes the index or the stored
  // value.
  b.SetActive(2);
  b.SetActive(-1);
  EXPECT_EQ(b.Active(), 1);
  EXPECT_EQ(stored(Root::CurrentUser, kChoice, "Provider.Current"), "Beta");
  // A new list reads the stored "Beta" back and starts with index 1.
  EXPECT_EQ(TBrowsers().Active(), 1);  // read back by the next process
}

TEST(Providers, ActivatingByIdTakesTheLastMatch) {
  test::ScopedRegistry sandbox("providers-by-id");
  TBrowsers b;
  b.Add({"Dup", "First", "http://1"});
  b.Add({"Other", "Other", "http://2"});
  b.Add({"DUP", "Second", "http://3"});
  // "dup" matches both "Dup" and "DUP" without regard to case; the later one, index 2, wins and is
  // reported with its own spelling.
  SetProviderActive(b, "dup");
  EXPECT_EQ(b.Active(), 2);
  EXPECT_EQ(ProviderActive(b), "DUP");
  SetProviderActive(b, "nobody");
  EXPECT_EQ(b.Active(), 2);
}

TEST(TovrinLink, GetUrlForACustomProvider) {
  test::ScopedRegistry sandbox("tovrin-url");
  TBrowsers b;
  // With an empty list, both the address and the custom address are empty.
  EXPECT_EQ(GetUrl(b, {"Prod", "7.1", "X1", "abc"}, 4), "");  // no providers
  EXPECT_EQ(ProviderCustom(b), "");
  SetProviderCustom(b, "http://h:81/tv");
  SetProviderActive(b, "Custom");
  struct Case {
    Request r;
    int action;
    const char* url;
  };
  // Actions 4, 3 and 7 give the commands TOPIC, SEARCH and REINDEX; 0, 9 and -3 give no address.
  // Fields are inserted without escaping: "a b" and "1&2" stay as they are.
  const Case cases[] = {
      {{"Prod", "7.1", "X1", "abc"}, 4, "http://h:81/tv?CODE=X1&SOURCE=Prod&VERSION=7.1&COMMAND=TOPIC&DATA=abc"},
      {{"a b", "1&2", "x?y", "%20"}, 3, "http://h:81/tv?CODE=x?y&SOURCE=a b&VERSION=1&2&COMMAND=SEARCH&DATA=%20"},
      {{"", "", "", ""}, 7, "http://h:81/tv?CODE=&SOURCE=&VERSION=&COMMAND=REINDEX&DATA="},
      {{"Prod", "7.1", "X1", "abc"}, 0, ""},
      {{"Prod", "7.1", "X1", "abc"}, 9, ""},
      {{"Prod", "7.1", "X1", "abc"}, -3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetUrl(b, c.r, c.action), c.url) << c.action;
}

TEST(TovrinLink, CustomProviderIsAddedOnceAndStoredQuoted) {
  test::ScopedRegistry sandbox("tovrin-custom");
  provider(Root::CurrentUser, kUserKey, "Main", "Main,http://main/x?CODE={0}");
  TBrowsers b;
  EXPECT_EQ(ProviderCustom(b), "http://main/x");  // no custom provider: the active one's address
  SetProviderCustom(b, "http://first");
  ASSERT_EQ(b.Count(), 2);
  // The second call replaces the custom entry's address instead of adding a second one, so the
  // count stays 2.
  SetProviderCustom(b, "http://second/tv");
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Active(), 0);  // the active provider does not change
  EXPECT_EQ(b.Browser(1)->ID, "Custom");
  EXPECT_EQ(b.Browser(1)->Title, "Custom provider");
  EXPECT_EQ(ProviderCustom(b), "http://second/tv");
  // The stored template is quoted, so the commas and "&" of its query cannot split it into fields.
  EXPECT_EQ(stored(Root::CurrentUser, kUserKey, "Custom"),
            "Custom provider,\"http://second/tv?CODE={1}&SOURCE={3}&VERSION={4}&COMMAND={2}&DATA={5}\"");
  // Read back in the next process, the stored provider is the same.
  TBrowsers again;
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.Browser(1)->Title, "Custom provider");
  // A new list reads the stored value back to the same template.
  EXPECT_EQ(again.Browser(1)->URL, b.Browser(1)->URL);
}

TEST(TovrinLink, CustomProviderFoundWithoutRegardToCase) {
  test::ScopedRegistry sandbox("tovrin-custom-case");
  // The ID is lower case and the quoted address follows a space after the comma; the title is read
  // as "My own".
  provider(Root::CurrentUser, kUserKey, "custom", "My own, \"http://mine/q?CODE={0}\"");
  TBrowsers b;
  EXPECT_EQ(ProviderCustom(b), "http://mine/q");
  SetProviderCustom(b, "http://mine/r");
  // The existing entry is reused, so the count stays 1, its title is kept, and it is stored under
  // its own ID spelling.
  EXPECT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Browser(0)->Title, "My own");
  EXPECT_EQ(stored(Root::CurrentUser, kUserKey, "custom"),
            "My own,\"http://mine/r?CODE={1}&SOURCE={3}&VERSION={4}&COMMAND={2}&DATA={5}\"");
}

TEST(TovrinLink, ATitleWithACommaStaysOneField) {
  test::ScopedRegistry sandbox("tovrin-comma");
  provider(Root::CurrentUser, kUserKey, "custom", "Old,http://old");
  TBrowsers b;
  // Only the in-memory title changes; SetProviderCustom writes the title along with the new
  // address.
  b.Browser(0)->Title = "Smith, Jones";
  SetProviderCustom(b, "http://sj");
  TBrowsers again;
  EXPECT_EQ(again.Browser(0)->Title, "Smith, Jones");
  EXPECT_EQ(again.Browser(0)->URL, customTemplate("http://sj"));
}

TEST(TovrinLink, OpeningWithoutAnAddressDoesNothingAndAFailedLaunchGivesTheLaunchMessage) {
  test::ScopedRegistry sandbox("tovrin-open");
  TBrowsers none;
  // An empty list gives no address, so nothing is opened and nothing throws.
  EXPECT_NO_THROW(OpenAction(none, {"S", "V", "C", "D"}, 4));
  TBrowsers b;
  // A path to a file that does not exist: the launch fails with result 2.
  b.Add({"Files", "Files", "/nonexistent-folder-for-pendrel/{2}.html"});
  // Action 0 gives no address (as in the GetUrl cases), so no launch is tried.
  EXPECT_NO_THROW(OpenAction(b, {"S", "V", "C", "D"}, 0));
  // Action 5 puts HOME into the template, and the launch fails on the missing path with the AL023
  // message.
  EXPECT_EQ(errorOf([&] { OpenAction(b, {"S", "V", "C", "D"}, 5); }),
            "[AL023] Path \"/nonexistent-folder-for-pendrel/HOME.html\" not found.");
}

TEST(TovrinLink, AnAddressNamingAProgramIsShownNotRun) {
  test::ScopedRegistry sandbox("tovrin-program");
  const std::string folder = test::freshFolder("tovrin-program");
  const std::string record = folder + "/args.txt", canary = folder + "/canary";
  const std::string bin = test::freshFolder("tovrin-program-bin");
  // Both scripts create the canary file if run: one sits at a full path and one in a folder on
  // PATH.
  for (const std::string& path : {folder + "/tool", bin + "/pendrel-on-path"}) {
    std::ofstream(path) << "#!/bin/sh\ntouch " << canary << "\n";
    ::chmod(path.c_str(), 0755);
  }
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  // bin comes first in PATH, so a lookup by name would find pendrel-on-path.
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  setenv("PENDREL_RECORD", record.c_str(), 1);
  TBrowsers b;
  // With the template "{1}" the code itself becomes the address.
  b.Add({"Code", "The code is the address", "{1}"});
  // The script opens with the desktop's application for scripts (the recorder here).
  EXPECT_NO_THROW(OpenAction(b, {"S", "V", folder + "/tool", ""}, 4));
  // The recorder received the script's path, showing the script was handed to the desktop as a
  // document.
  EXPECT_EQ(test::waitForLines(record), std::vector<std::string>{folder + "/tool"});
  // A program's bare name is a document of the working folder, and there is none.
  EXPECT_EQ(errorOf([&] { OpenAction(b, {"S", "V", "pendrel-on-path", ""}, 4); }),
            "[AL022] File \"pendrel-on-path\" not found.");
  // PATH is restored before the check below, and on every path that reaches this line.
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("PENDREL_RECORD");
  // Gives a script that might have been started 200 ms to create the canary before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(canary)) << "a program named by the address was run";
}

// Data against a real server on the loopback address.
class TovrinData : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the sandbox exists before providers reads the
  // registry.
  test::ScopedRegistry sandbox{"tovrin-data"};
  TBrowsers providers;
  void useServer(const test::LoopbackServer& server) {
    SetProviderCustom(providers, server.url("/tv"));
    SetProviderActive(providers, "Custom");
  }
  const Request request{"Prod", "7.1", "X1", "abc"};
};

TEST_F(TovrinData, BodyIsReturnedAsWindows1252Bytes) {
  // The body mixes bytes of 0x80 and above with a CRLF; FetchData returns them unchanged.
  const std::string body = "Caf\xE9 \x80 5 \x93quoted\x94\r\nline two";
  test::LoopbackServer server(test::LoopbackServer::response(200, "OK", body));
  useServer(server);
  EXPECT_EQ(FetchData(providers, request, 3), body);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Data kind 3 is sent as COMMAND=CONTENTDATA; kinds 1 and 2 give TOPICDATA and STRUCTUREDATA.
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
            "GET /tv?CODE=X1&SOURCE=Prod&VERSION=7.1&COMMAND=CONTENTDATA&DATA=abc HTTP/1.1");
  // The request carries no cookie and no proxy header.
  EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
  EXPECT_EQ(requests[0].find("Proxy"), std::string::npos);
}

TEST_F(TovrinData, NoRequestWithoutADataKindOrProvider) {
  test::LoopbackServer server(test::LoopbackServer::response(200, "OK", "body"));
  // There is no provider yet, so nothing is sent and the result is empty.
  EXPECT_EQ(FetchData(providers, request, 3), "");  // no provider yet
  useServer(server);
  EXPECT_EQ(FetchData(providers, request, 0), "");
  EXPECT_EQ(FetchData(providers, request, 4), "");
  // Kinds 0 and 4 sent nothing either; only the call with kind 1 below reaches the server.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(FetchData(providers, request, 1), "body");
  EXPECT_NE(server.requests().at(0).find("COMMAND=TOPICDATA"), std::string::npos);
}

TEST_F(TovrinData, FailuresGiveTheClientsMessageAndNoText) {
  test::LoopbackServer notFound(test::LoopbackServer::response(404, "Not Found", "partial text that must not show"));
  useServer(notFound);
  // A 404 raises the client's message, and the body is not returned.
  EXPECT_EQ(errorOf([&] { FetchData(providers, request, 2); }), "The requested URL returned error: 404");

  const int port = test::closedPort();
  SetProviderCustom(providers, "http://127.0.0.1:" + std::to_string(port) + "/tv");
  const std::string refused = errorOf([&] { FetchData(providers, request, 2); });
  EXPECT_NE(refused.find("Failed to connect to 127.0.0.1 port " + std::to_string(port)), std::string::npos) << refused;

  // Redirects are not followed: the client reports a 3xx answer as success, with its body.
  test::LoopbackServer moved(test::LoopbackServer::response(302, "Found", "moved"));
  useServer(moved);
  EXPECT_EQ(FetchData(providers, request, 2), "moved");

  // https is refused by the client before any connection is made.
  SetProviderCustom(providers, "https://127.0.0.1:1/tv");
  EXPECT_EQ(errorOf([&] { FetchData(providers, request, 2); }), "Protocol \"https\" not supported or disabled in libcurl");
}

TEST_F(TovrinData, AServerThatNeverAnswersIsGivenUpAfterTheStallTime) {
  // This server accepts the request and never answers.
  test::LoopbackServer silent(std::nullopt);
  useServer(silent);
  HttpLimits limits;
  limits.stall = std::chrono::seconds(1);
  const std::string message = errorOf([&] { FetchData(providers, request, 2, limits); });
  EXPECT_NE(message.find("Operation too slow"), std::string::npos) << message;
  // The request was sent once, with no retry after the stall.
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST_F(TovrinData, ATricklingServerIsGivenUpAtTheTimeLimit) {
  // A few bytes every half second: never slow enough for the stall limit.
  test::LoopbackServer trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
                               test::Stream{"12345678", std::chrono::milliseconds(500)});
  useServer(trickle);
  // A limit of 3 seconds ends the transfer long before the 100000 announced bytes arrive, and the
  // message names the variable.
  setenv("PENDREL_HTTP_TIMEOUT", "3", 1);
  const auto start = std::chrono::steady_clock::now();
  const std::string message = errorOf([&] { FetchData(providers, request, 2); });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  unsetenv("PENDREL_HTTP_TIMEOUT");
  EXPECT_EQ(message, "The response from " + trickle.url("/tv") +
                         "?CODE=X1&SOURCE=Prod&VERSION=7.1&COMMAND=STRUCTUREDATA&DATA=abc did not arrive within 3 "
                         "seconds, the time limit of HTTP requests (PENDREL_HTTP_TIMEOUT).");
  EXPECT_GE(elapsed, std::chrono::seconds(3));
  // The upper bound shows the limit, not the stall time of 120 seconds, ended the request.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

namespace {

// A field of /proc/self/status in kB ("VmHWM" is the peak of the resident memory).
long statusKb(const std::string& field) {
  // Returns the number after "field:"; stol skips the leading blanks and stops at " kB". Returns
  // -1 when the field is absent.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Starts the peak of the resident memory again from what is resident now; false when the
// kernel does not offer that.
bool resetPeakMemory() {
  // Writing "5" asks the kernel to reset the peak resident size; the check that VmHWM fell to
  // within 1024 kB of VmRSS confirms the reset took effect.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return clear.good() && statusKb("VmHWM") <= statusKb("VmRSS") + 1024;
}

}  // namespace

TEST_F(TovrinData, AnEndlessBodyStopsAtTheCapHoldingNoMore) {
  // 64 KiB per chunk; the size line "10000" is hex for 65536, the length of this chunk.
  const std::string chunk(64 * 1024, 'x');
  test::LoopbackServer endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                               test::Stream{"10000\r\n" + chunk + "\r\n"});
  useServer(endless);
  if (!resetPeakMemory()) GTEST_SKIP() << "the peak of the resident memory cannot be reset here";
  const long before = statusKb("VmRSS");
  const std::string message = errorOf([&] { FetchData(providers, request, 2); });
  // The growth of the peak since the reset, in kB.
  const long grown = statusKb("VmHWM") - before;
  EXPECT_EQ(message, "The response from " + endless.url("/tv") +
                         "?CODE=X1&SOURCE=Prod&VERSION=7.1&COMMAND=STRUCTUREDATA&DATA=abc is larger than 256 MiB and "
                         "was not read.");
  // The 256 MiB it may hold (with an address sanitizer's eighth on top), and not twice that.
  // ThreadSanitizer keeps several bytes of its own for each byte of the heap.
#if defined(__SANITIZE_THREAD__)
  (void)grown;
#else
  // 350000 kB is above 256 MiB plus an eighth (294912 kB) and below twice 256 MiB (524288 kB).
  EXPECT_LT(grown, 350 * 1000) << grown << " kB";
#endif
}

TEST_F(TovrinData, LargeBodiesArriveWholeWithAndWithoutALength) {
  std::string body(300000, ' ');
  // 300000 bytes cycling through the 23 letters from 'a' to 'w', so a piece put in the wrong place
  // would change the text.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  // Chunked: no length announced, pieces of odd sizes.
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  char size[32];
  // Pieces of 1, 4, 13, 40, and so on (each three times the last plus one); after 132854 bytes the
  // last piece is clipped to the remaining 167146.
  for (std::size_t at = 0, piece = 1; at < body.size(); at += piece, piece = piece * 3 + 1) {
    piece = std::min(piece, body.size() - at);
    // The chunk size is written in hex, followed by CRLF.
    std::snprintf(size, sizeof size, "%zx\r\n", piece);
    chunked += size + body.substr(at, piece) + "\r\n";
  }
  // A chunk of size zero ends the body.
  chunked += "0\r\n\r\n";
  // The same body is sent once with a length and once chunked.
  for (const std::string& response : {test::LoopbackServer::response(200, "OK", body), chunked}) {
    test::LoopbackServer server(response);
    useServer(server);
    EXPECT_EQ(FetchData(providers, request, 2), body);
  }
}

TEST(HttpLimits, TheTimeLimitFromTheEnvironment) {
  const struct {
    const char* value;  // null: unset
    long seconds;
  } cases[] = {{nullptr, 300}, {"3", 3},     {"86400", 86400}, {"0", 300},   {"-5", 300},
               {"", 300},      {"7x", 300},  {" 7", 300},      {"abc", 300}, {"99999999999999999999", 300}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("PENDREL_HTTP_TIMEOUT", c.value, 1);
    else
      unsetenv("PENDREL_HTTP_TIMEOUT");
    EXPECT_EQ(httpTimeLimit().count(), c.seconds) << (c.value ? c.value : "unset");
    // HttpLimits reads the same limit when it is constructed, so its total matches the value read
    // just above.
    EXPECT_EQ(HttpLimits().total.count(), c.seconds) << (c.value ? c.value : "unset");
  }
  unsetenv("PENDREL_HTTP_TIMEOUT");
}

TEST_F(TovrinData, ATooLargeResponseFailsClearly) {
  const std::string body(5000, 'x');
  test::LoopbackServer big(test::LoopbackServer::response(200, "OK", body));
  useServer(big);
  HttpLimits limits;
  limits.maxBody = 4096;
  // 5000 bytes against a cap of 4096 fails with the cap in the message and nothing read.
  EXPECT_EQ(errorOf([&] { FetchData(providers, request, 2, limits); }),
            "The response from " + big.url("/tv") +
                "?CODE=X1&SOURCE=Prod&VERSION=7.1&COMMAND=STRUCTUREDATA&DATA=abc is larger than 4096 bytes and was "
                "not read.");
  limits.maxBody = 5000;
  // A body exactly as large as the cap is accepted, so the cap is inclusive.
  EXPECT_EQ(FetchData(providers, request, 2, limits), body);
  // The default cap is 256 MiB (256 << 20 bytes) and the default stall time is 120 seconds.
  EXPECT_EQ(HttpLimits().maxBody, std::size_t{256} << 20);
  EXPECT_EQ(HttpLimits().stall, std::chrono::seconds(120));
}
