// The about box handed to the maker's external component when one is registered: the values go
// to its slots in order, no form is shown (so no display is needed), and its failing status
// fails About.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness/module_environment.h"
#include "harness/sandbox.h"
#include "pendrel/registry.h"

using namespace pendrel;

namespace {

class ComponentRegistered : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    using registry::Key;
    using registry::Root;
    using registry::Value;
    const std::string key = "CLSID\\{55E3D11A-F9BB-4C89-B8B8-1344CB67F182}";
    Key::create(Root::ClassesRoot, key + "\\InprocServer32").setValue("", Value::string(PENDREL_ABOUT_COMPONENT));
    Key::create(Root::ClassesRoot, key + "\\ProgID").setValue("", Value::string("Example.AboutBox"));
  }
};
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new ComponentRegistered);

std::string recorded(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(AboutComponent, GetsTheEssentialsBySlotThenShows) {
  const std::string file = test::freshFolder("about") + "/calls.txt";
  ::setenv("PENDREL_ABOUT_RECORD", file.c_str(), 1);
  auto s = test::create<ICDSupport>(CLSID_CDSupport);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->About(0, 0, Bstr(u"Site A\rSeat 3").get()), S_OK);
  // The test program's version note: Solver.exe, copyright 1998-2001, version 7.1.0.3, "7.1 beta".
  EXPECT_EQ(recorded(file),
            "slot 9: Solver\n"
            "slot 13: 1998\n"
            "slot 15: 2001\n"
            "slot 17: 7.1.0.3\n"
            "slot 19: 7.1 beta\n"
            "slot 7: \n");
}

TEST(AboutComponent, ItsFailureFailsAbout) {
  const std::string file = test::freshFolder("about") + "/calls.txt";
  ::setenv("PENDREL_ABOUT_RECORD", file.c_str(), 1);
  ::setenv("PENDREL_ABOUT_FAIL", "1", 1);
  auto s = test::create<ICDSupport>(CLSID_CDSupport);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->About(0, 0, nullptr), E_ACCESSDENIED);
  ::unsetenv("PENDREL_ABOUT_FAIL");
  EXPECT_TRUE(test::takeErrorRecord().present);
}
