// CDSupport through its slots in a process without a display and without the desktop companion:
// the handle checks, the calls that do nothing, and the dialogs that refuse to block.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness/module_environment.h"
#include "pendrel/text.h"

using namespace pendrel;

namespace {

class NoDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  }
};
const auto* const kNoDisplay = ::testing::AddGlobalTestEnvironment(new NoDisplay);

ComPtr<ICDSupport> support() {
  auto s = test::create<ICDSupport>(CLSID_CDSupport);
  EXPECT_TRUE(s);
  return s;
}

void expectRangeCheckError(HRESULT hr) {
  EXPECT_EQ(hr, E_UNEXPECTED);
  const test::ErrorRecord record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.description, u"Range check error");
  EXPECT_EQ(record.source, u"OruPendrel.CDSupport");
}

}  // namespace

TEST(CDSupportObject, NegativeHandlesFailBeforeAnythingHappens) {
  auto s = support();
  ASSERT_TRUE(s);
  expectRangeCheckError(s->Close(-1));
  IUnknown* splash = reinterpret_cast<IUnknown*>(0x1);  // cleared even on failure
  expectRangeCheckError(s->Splash(0, -5, &splash));
  EXPECT_EQ(splash, nullptr);
}

TEST(CDSupportObject, CallsThatDoNothing) {
  auto s = support();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Close(0), S_OK);
  // No display: no window of any id can be there to close.
  EXPECT_EQ(s->Close(0x1200007), S_OK);
  EXPECT_EQ(s->TestDlg1(0, 2), S_OK);
  EXPECT_EQ(s->TestDlg1(0, 0), S_OK);
  EXPECT_FALSE(test::takeErrorRecord().present);
}

TEST(CDSupportObject, WithoutTheCompanionSplashIsNullAndRecentListsAreLeftAlone) {
  auto s = support();
  ASSERT_TRUE(s);
  IUnknown* splash = reinterpret_cast<IUnknown*>(0x1);
  ASSERT_EQ(s->Splash(0, 0, &splash), S_OK);
  EXPECT_EQ(splash, nullptr);
  EXPECT_EQ(s->SplashStatus(nullptr, Bstr(u"Loading").get()), S_OK);
  // A handle that is not the companion is ignored as well.
  EXPECT_EQ(s->SplashStatus(s.get(), Bstr(u"Loading").get()), S_OK);
  EXPECT_EQ(s->AddRecentApp(), S_OK);
  EXPECT_EQ(s->AddRecentDoc(Bstr(u"/tmp/plant.dat").get()), S_OK);
  EXPECT_FALSE(test::takeErrorRecord().present);
}

TEST(CDSupportObject, DialogsWithoutADisplayFailClearly) {
  auto s = support();
  ASSERT_TRUE(s);
  Bstr chosen;
  EXPECT_EQ(s->Open(0, Bstr(u"Open").get(), Bstr(u"C:\\data\\plant.dat").get(), Bstr(u"Data|*.dat").get(),
                    chosen.put()),
            E_UNEXPECTED);
  EXPECT_EQ(chosen.view(), u"");
  test::ErrorRecord record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_NE(text::toUtf8(record.description).find("there is no display"), std::string::npos);
  EXPECT_EQ(s->About(0, 0, Bstr(u"Site A\rSeat 3").get()), E_UNEXPECTED);
  EXPECT_EQ(s->TestDlg1(0, 1), E_UNEXPECTED);
  record = test::takeErrorRecord();
  EXPECT_NE(text::toUtf8(record.description).find("there is no display"), std::string::npos);
}
