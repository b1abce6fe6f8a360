// CDSupport with the desktop companion module registered in the sandbox: the recent list it
// writes (read back through GLib), the splash with its status line under Qt's offscreen platform,
// and a failing companion call failing the CDSupport method with the companion's record.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "dialogs/desktop_companion.h"
#include "harness/module_environment.h"
#include "harness/qt_host.h"
#include "harness/sandbox.h"
#include "pendrel/folders.h"
#include "pendrel/text.h"

// After the runtime's headers: GLib's TRUE and FALSE are macros.
#include <glib.h>

extern char** environ;

using namespace pendrel;
namespace fs = std::filesystem;

namespace {

using test::child;

const auto* const kHost = ::testing::AddGlobalTestEnvironment(new test::OffscreenQtHost([] {
  // Registered as `pendrel regsvr` would, into the sandbox's registry.
  void* module = ::dlopen(PENDREL_DESKTOP_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
}));

ComPtr<ICDSupport> support() { return test::create<ICDSupport>(CLSID_CDSupport); }

std::string recentList() { return *folderPath(FolderId::LocalAppData) + "/recently-used.xbel"; }

std::string programFile() { return fs::read_symlink("/proc/self/exe").string(); }

struct Bookmarks {
  GBookmarkFile* file = g_bookmark_file_new();
  Bookmarks() {
    GError* error = nullptr;
    if (!g_bookmark_file_load_from_file(file, recentList().c_str(), &error)) {
      ADD_FAILURE() << "cannot read the recent list: " << error->message;
      g_error_free(error);
    }
  }
  ~Bookmarks() { g_bookmark_file_free(file); }
  std::string uriOf(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
  }
  bool has(const std::string& path) { return g_bookmark_file_has_item(file, uriOf(path).c_str()); }
  // How often `application` registered the item, 0 when it did not; its command in `exec`.
  unsigned count(const std::string& path, const char* application, std::string* exec = nullptr) {
    char* command = nullptr;
    unsigned n = 0;
    GDateTime* stamp = nullptr;
    if (!g_bookmark_file_get_application_info(file, uriOf(path).c_str(), application, &command, &n, &stamp, nullptr))
      return 0;
    if (exec) *exec = command ? command : "";
    g_free(command);
    return n;
  }
  std::string mime(const std::string& path) {
    char* m = g_bookmark_file_get_mime_type(file, uriOf(path).c_str(), nullptr);
    std::string out = m ? m : "";
    g_free(m);
    return out;
  }
};

QWidget* splashWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "PendrelSplash") return w;
  return nullptr;
}

}  // namespace

TEST(DesktopCompanion, AddRecentDocPutsTheDocumentIntoTheRecentList) {
  auto s = support();
  ASSERT_TRUE(s);
  const std::string folder = test::freshFolder("documents");
  const std::string document = folder + "/plant run.txt";
  std::ofstream(document) << "a document";
  ASSERT_EQ(s->AddRecentDoc(Bstr(text::fromUtf8(document)).get()), S_OK);
  ASSERT_EQ(s->AddRecentDoc(Bstr(text::fromUtf8(document)).get()), S_OK);
  ASSERT_TRUE(fs::exists(recentList())) << recentList();
  Bookmarks list;
  EXPECT_TRUE(list.has(document));
  std::string exec;
  // The host program's name, as its file name without folder and extension.
  const std::string name = fs::path(programFile()).stem().string();
  EXPECT_EQ(list.count(document, name.c_str(), &exec), 2u);  // the same entry, used twice
  EXPECT_EQ(exec, "'" + programFile() + "' " + list.uriOf(document));  // GLib fills in the %u
  EXPECT_EQ(list.mime(document), "text/plain");
}

TEST(DesktopCompanion, AddRecentAppPutsTheProgramIntoTheRecentList) {
  auto s = support();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->AddRecentApp(), S_OK);
  Bookmarks list;
  EXPECT_TRUE(list.has(programFile()));
  EXPECT_EQ(list.count(programFile(), fs::path(programFile()).stem().c_str()), 1u);
}

TEST(DesktopCompanion, SplashShowsTheHostAndItsStatusUntilReleased) {
  auto s = support();
  ASSERT_TRUE(s);
  IUnknown* handle = nullptr;
  ASSERT_EQ(s->Splash(0, 0, &handle), S_OK);
  ASSERT_NE(handle, nullptr);
  QWidget* splash = splashWindow();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash->findChild<QLabel*>("title")->text(), "Suite(TM) Solver.exe");
  EXPECT_EQ(splash->findChild<QLabel*>("version")->text(), "Version 7.1 beta");  // the text form
  EXPECT_EQ(splash->findChild<QLabel*>("years")->text(), QString::fromUtf8("\u00A9 1998-2001"));
  ASSERT_EQ(s->SplashStatus(handle, Bstr(u"Loading the unit sets...").get()), S_OK);
  EXPECT_EQ(splash->findChild<QLabel*>("status")->text(), "Loading the unit sets...");
  if (const char* folder = std::getenv("PENDREL_DIALOG_PICTURES")) {
    EXPECT_TRUE(splash->grab().save(QString::fromUtf8(folder) + "/splash.png", "PNG"));
  }
  handle->Release();
  EXPECT_EQ(splashWindow(), nullptr) << "the splash outlived its handle";
}

TEST(DesktopCompanion, AFailingCompanionFailsTheCall) {
  auto s = support();
  ASSERT_TRUE(s);
  fs::create_directories(fs::path(recentList()).parent_path());
  std::ofstream(recentList()) << "<xbel this is not";
  EXPECT_EQ(s->AddRecentDoc(Bstr(u"/tmp/x.dat").get()), E_FAIL);
  const test::ErrorRecord record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(text::toUtf8(record.description).rfind("Cannot read " + recentList(), 0), 0u)
      << text::toUtf8(record.description);
  // The damaged list is left as it was.
  std::ifstream in(recentList());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<xbel this is not");
  fs::remove(recentList());
}

// Two processes adding 40 documents each at the same time: every one of the 80 is in the list.
TEST(DesktopCompanion, TwoProcessesAddingAtOnceKeepEveryEntry) {
  const std::string folder = test::freshFolder("at-once");
  fs::remove(recentList());
  constexpr int kEach = 40;
  std::vector<pid_t> adders;
  for (const char* prefix : {"a", "b"}) {
    const std::string count = std::to_string(kEach);
    char* argv[] = {const_cast<char*>(RECENT_LIST_ADDER), const_cast<char*>(folder.c_str()), const_cast<char*>(prefix),
                    const_cast<char*>(count.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, RECENT_LIST_ADDER, nullptr, nullptr, argv, environ), 0);
    adders.push_back(pid);
  }
  for (pid_t pid : adders) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an adder failed: status " << status;
  }
  Bookmarks list;
  EXPECT_EQ(g_bookmark_file_get_size(list.file), 2 * kEach);
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kEach; ++i) {
      const std::string document = folder + "/" + prefix + std::to_string(i) + ".txt";
      EXPECT_TRUE(list.has(document)) << document;
    }
  fs::remove(recentList());
}

// A list (or its lock file) that is a link to a pipe or a device is not read, so the call
// neither blocks nor reads without end; it fails and leaves the link as it was.
TEST(DesktopCompanion, ARecentListThatIsNoOrdinaryFileIsNotRead) {
  auto s = support();
  ASSERT_TRUE(s);
  const std::string fifo = test::freshFolder("special-list") + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(fs::path(recentList()).parent_path());
  struct Case {
    std::string link, target, message;
  } cases[] = {
      {recentList(), fifo, "Cannot read " + recentList() + ": it is not a regular file"},
      {recentList(), "/dev/zero", "Cannot read " + recentList() + ": it is not a regular file"},
      {recentList() + ".lock", fifo, "Cannot lock the recent list: " + recentList() + ".lock is not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove(recentList());
    fs::remove(recentList() + ".lock");
    fs::create_symlink(c.target, c.link);
    EXPECT_EQ(s->AddRecentDoc(Bstr(u"/tmp/x.dat").get()), E_FAIL) << c.link << " -> " << c.target;
    const test::ErrorRecord record = test::takeErrorRecord();
    EXPECT_EQ(text::toUtf8(record.description), c.message);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(fs::read_symlink(c.link), c.target);
    fs::remove(c.link);
  }
}

// The numeric form straight through the companion's slot 7: a minor of -1 stands for ".0", and
// years that do not rise show the last one alone.
TEST(DesktopCompanion, NumericSplashThroughItsSlot) {
  ComPtr<dialogs::IDesktopCompanion> companion;
  ASSERT_EQ(CoCreateInstance(dialogs::CLSID_DesktopCompanion, nullptr, CLSCTX_INPROC_SERVER,
                             dialogs::IID_IDesktopCompanion, companion.putVoid()),
            S_OK);
  ASSERT_EQ(companion->Splash(Bstr(u"Plant(TM) Sim").get(), 0, 2, -1, 2005, 2004, 0), S_OK);
  QWidget* splash = splashWindow();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->findChild<QLabel*>("version")->text(), "Version 2.0");
  EXPECT_EQ(splash->findChild<QLabel*>("years")->text(), QString::fromUtf8("\u00A9 2004"));
  // A second splash on the same object replaces the first.
  ASSERT_EQ(companion->SplashText(Bstr(u"Plant(TM) Sim").get(), 0, Bstr(u"2.1 beta").get(), 1995, 2004, 0), S_OK);
  EXPECT_EQ(splashWindow()->findChild<QLabel*>("version")->text(), "Version 2.1 beta");
  EXPECT_EQ(splashWindow()->findChild<QLabel*>("years")->text(), QString::fromUtf8("\u00A9 1995-2004"));
  companion.reset();
  EXPECT_EQ(splashWindow(), nullptr);
}

// The companion as registered: found by its ProgID, the placeholder slots answer E_NOTIMPL, and
// a failure leaves an E_FAIL with a record naming the companion and its interface; unregistering
// removes the class and its ProgID.
TEST(DesktopCompanion, RegisteredByItsProgIdWithItsPlaceholdersAndRecords) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"PendrelDesktop.Companion", &clsid), S_OK);
  EXPECT_EQ(clsid, dialogs::CLSID_DesktopCompanion);
  ComPtr<dialogs::IDesktopCompanion> companion;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, dialogs::IID_IDesktopCompanion,
                             companion.putVoid()),
            S_OK);
  for (auto placeholder : {&dialogs::IDesktopCompanion::Unused9, &dialogs::IDesktopCompanion::Unused12,
                           &dialogs::IDesktopCompanion::Unused13, &dialogs::IDesktopCompanion::Unused14,
                           &dialogs::IDesktopCompanion::Unused15})
    EXPECT_EQ((companion.get()->*placeholder)(), E_NOTIMPL);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(companion->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);

  fs::create_directories(fs::path(recentList()).parent_path());
  std::ofstream(recentList()) << "<xbel this is not";
  EXPECT_EQ(companion->AddRecentDoc(Bstr(u"/tmp/x.dat").get(), Bstr(u"/bin/true").get()), E_FAIL);
  const test::ErrorRecord record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.source, u"PendrelDesktop.Companion");
  EXPECT_EQ(record.iid, dialogs::IID_IDesktopCompanion);
  fs::remove(recentList());
  companion.reset();

  void* module = ::dlopen(PENDREL_DESKTOP_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  auto unregister = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllUnregisterServer"));
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer"));
  ASSERT_EQ(unregister(), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"PendrelDesktop.Companion", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstance(dialogs::CLSID_DesktopCompanion, nullptr, CLSCTX_INPROC_SERVER,
                             dialogs::IID_IDesktopCompanion, companion.putVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(reg(), S_OK);  // as the other tests expect it
  ::dlclose(module);
}
