// The TovrinLink object as hosts reach it: created through the registry, called through its
// vtable, failing with a status and an error record. Its provider list is read once per
// process, from the providers this file stores before the first object is made.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness/module_environment.h"
#include "links/loopback_server.h"
#include "pendrel/message_box.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

using namespace pendrel;
using registry::Key;
using registry::Root;
using registry::Value;

namespace {

// Each value under this key is one provider: the value name is its ID and the data is its title
// and address template, separated by a comma.
const char* kUserKey = "Software\\Nelvoran\\Corvel Tovrin Manual\\Provider";
const char* kChoice = "Software\\Nelvoran\\Corvel Tovrin Manual";

// gtest runs SetUp once, before the first test, so these values are in the registry before any
// link object reads the provider list, which each process reads only once.
class StoredProviders : public ::testing::Environment {
 public:
  void SetUp() override {
    // Alpha is stored for the user and Beta for the machine; both are read into the one list,
    // Alpha first, so the count below is 2.
    Key::create(Root::CurrentUser, kUserKey).setValue("Alpha", Value::string("Alpha title,http://alpha/{2}"));
    Key::create(Root::LocalMachine, kUserKey).setValue("Beta", Value::string("Beta title,http://beta/{2}?{0}"));
    Key::create(Root::CurrentUser, kChoice).setValue("Provider.Current", Value::string("beta"));
  }
};
// AddGlobalTestEnvironment takes ownership of the environment; the pointer is kept only so that
// registration runs during static initialisation.
const auto* const kProviders = ::testing::AddGlobalTestEnvironment(new StoredProviders);

ComPtr<ITovrinLink> newLink() { return test::create<ITovrinLink>(CLSID_TovrinLink); }

// Checks the call's status and returns the text, so that one EXPECT_EQ covers both the status and
// the result.
std::u16string textOf(HRESULT hr, const Bstr& b) {
  EXPECT_EQ(hr, S_OK);
  return std::u16string(b.view());
}

bool loaded(const char* soname) {
  // RTLD_NOLOAD returns a handle only when the library is already in the process and never loads
  // it; the dlclose gives back the reference that a successful dlopen added.
  void* h = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

}  // namespace

TEST(TovrinLinkObject, ProvidersThroughTheInterface) {
  auto link = newLink();
  ASSERT_TRUE(link);
  VARIANT_BOOL ok = 0, customisable = 0;
  int32_t count = 0;
  EXPECT_EQ(link->get_IsOK(&ok), S_OK);
  EXPECT_EQ(link->get_IsCustomisable(&customisable), S_OK);
  EXPECT_EQ(link->get_ProviderCount(&count), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(customisable, VARIANT_TRUE);
  EXPECT_EQ(count, 2);
  Bstr b;
  // Indexes outside the list (2 and -1 here) still return S_OK, with empty text rather than a
  // failure.
  EXPECT_EQ(textOf(link->get_ProviderID(0, b.put()), b), u"Alpha");
  EXPECT_EQ(textOf(link->get_ProviderTitle(1, b.put()), b), u"Beta title");
  EXPECT_EQ(textOf(link->get_ProviderID(2, b.put()), b), u"");
  EXPECT_EQ(textOf(link->get_ProviderTitle(-1, b.put()), b), u"");
  EXPECT_EQ(textOf(link->get_ProviderActive(b.put()), b), u"Beta");  // the stored choice
  EXPECT_EQ(textOf(link->GetUrl(Bstr(u"Prod").get(), Bstr(u"7.1").get(), tvaTopic, Bstr(u"X1").get(), nullptr, b.put()), b),
            u"http://beta/TOPIC?X1");
  EXPECT_EQ(textOf(link->ActionToString(tvaReIndex, b.put()), b), u"ReIndex");
  // The value 9 lies outside the actions and is named "None".
  EXPECT_EQ(textOf(link->ActionToString(static_cast<ETovrinAction>(9), b.put()), b), u"None");
  ETovrinAction action = tvaHome;
  // Names are matched without regard to case; "Index" is accepted with S_OK and gives tvaNone.
  EXPECT_EQ(link->StringToAction(Bstr(u"sUpPoRt").get(), &action), S_OK);
  EXPECT_EQ(action, tvaSupport);
  EXPECT_EQ(link->StringToAction(Bstr(u"Index").get(), &action), S_OK);
  EXPECT_EQ(action, tvaNone);
  EXPECT_EQ(link->get_ProviderCount(nullptr), E_POINTER);
}

TEST(TovrinLinkObject, ObjectsShareOneListAndTheChoiceIsStored) {
  auto first = newLink();
  auto second = newLink();
  ASSERT_TRUE(first && second);
  // "ALPHA" finds Alpha by ID; the choice is reported and stored with the ID's own spelling,
  // "Alpha".
  EXPECT_EQ(first->put_ProviderActive(Bstr(u"ALPHA").get()), S_OK);
  Bstr b;
  EXPECT_EQ(textOf(second->get_ProviderActive(b.put()), b), u"Alpha");
  EXPECT_EQ(Key::open(Root::CurrentUser, kChoice)->value("Provider.Current")->text(), "Alpha");
  // An ID not in the list still returns S_OK and leaves the choice unchanged.
  EXPECT_EQ(second->put_ProviderActive(Bstr(u"nobody").get()), S_OK);
  EXPECT_EQ(textOf(first->get_ProviderActive(b.put()), b), u"Alpha");
}

TEST(TovrinLinkObject, DataThroughTheInterface) {
  auto link = newLink();
  ASSERT_TRUE(link);
  // The body is read as Windows-1252 bytes, so 0xE9 and 0x80 come back as U+00E9 and U+20AC in the
  // UTF-16 result.
  test::LoopbackServer server(test::LoopbackServer::response(200, "OK", "Caf\xE9 \x80"));
  // The custom provider's address is set first, then made active by its ID "Custom".
  ASSERT_EQ(link->put_ProviderCustom(Bstr(text::fromUtf8(server.url("/tv"))).get()), S_OK);
  ASSERT_EQ(link->put_ProviderActive(Bstr(u"Custom").get()), S_OK);
  Bstr b;
  EXPECT_EQ(textOf(link->get_ProviderCustom(b.put()), b), text::fromUtf8(server.url("/tv")));
  EXPECT_EQ(textOf(link->Data(Bstr(u"Prod").get(), Bstr(u"7.1").get(), tvdTopic, Bstr(u"X1").get(), Bstr(u"abc").get(),
                            b.put()),
                 b),
            u"Caf\u00E9 \u20AC");

  // A failure is a status with the client's message, and no text.
  const int port = test::closedPort();
  // Nothing listens on this port, so the request fails with the client's connection message.
  ASSERT_EQ(link->put_ProviderCustom(Bstr(text::fromUtf8("http://127.0.0.1:" + std::to_string(port))).get()), S_OK);
  // Filled with "stale" beforehand so the test shows that a failing call sets the output to null.
  Bstr out(u"stale");
  // Null arguments are accepted; the failure comes from the connection, not from the arguments.
  EXPECT_EQ(link->Data(nullptr, nullptr, tvdContent, nullptr, nullptr, out.put()), E_UNEXPECTED);
  EXPECT_EQ(out.get(), nullptr);
  const auto record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_NE(text::toUtf8(record.description).find("Failed to connect to 127.0.0.1 port " + std::to_string(port)),
            std::string::npos);
  EXPECT_EQ(record.source, u"OruPendrel.TovrinLink");
  EXPECT_EQ(record.iid, IID_ITovrinLink);
}

// With no display, a dialog fails at once with a clear message, a message box goes to standard
// error, and neither loads Qt.
TEST(TovrinLinkObject, WithoutADisplayNothingLoadsQt) {
  // All three variables are cleared, so the display check finds no display of any kind.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  auto link = newLink();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->CustomiseDialog(0), E_UNEXPECTED);
  EXPECT_EQ(text::toUtf8(test::takeErrorRecord().description),
            "Cannot show a dialog: there is no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset).");
  ::testing::internal::CaptureStderr();
  // With no display the box writes "caption: text" to standard error and answers with the first
  // button, Ok for OkCancel.
  EXPECT_EQ(ui::messageBox(0, "DAX Error", "No window.", ui::Icon::Stop, ui::Buttons::OkCancel, true), ui::Answer::Ok);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DAX Error: No window.\n");
  // Checked only after both the dialog and the message box were tried, so neither of them loaded a
  // library.
  EXPECT_FALSE(loaded("libpendrel-dialogs.so"));
  EXPECT_FALSE(loaded("libQt6Core.so.6"));
  EXPECT_FALSE(loaded("libQt6Widgets.so.6"));
}

// A display that does not open ends a Qt program; here the dialog fails with a message and a
// message box falls back to standard error, and the host goes on.
TEST(TovrinLinkObject, ADisplayThatDoesNotOpenFailsInsteadOfEndingTheHost) {
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  ::setenv("DISPLAY", ":4711", 1);
  // ":4711" names a display that nothing serves, so opening it fails.
  auto link = newLink();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->CustomiseDialog(0), E_UNEXPECTED);
  EXPECT_EQ(text::toUtf8(test::takeErrorRecord().description), "Cannot open the display \":4711\" to show a dialog.");
  ::testing::internal::CaptureStderr();
  // The fallback answers with the first button, Yes for YesNo, and the process keeps running after
  // the failed display.
  EXPECT_EQ(ui::messageBox(0, "DAX Error", "Still here.", ui::Icon::Stop, ui::Buttons::YesNo, true), ui::Answer::Yes);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DAX Error: Still here.\n");
  ::unsetenv("DISPLAY");
}
