// The registry entries that self-registration writes and removes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pendrel/registry.h"
#include "harness/module_environment.h"
#include "harness/sandbox.h"

using namespace pendrel;
using registry::Key;
using registry::Root;

namespace {

// Reads a value below HKEY_CLASSES_ROOT, the default value when `name` is empty. A missing key and
// a missing value each return their own marker, so an assertion can tell both apart from a value
// that exists but is empty, as StringFunctions' description is.
std::string defaultOf(const std::string& path, const std::string& name = "") {
  auto k = Key::open(Root::ClassesRoot, path);
  if (!k) return "<no key>";
  auto v = k->value(name);
  return v ? v->text() : "<no value>";
}

// Registration writes the module's resolved path, so the expected text is PENDREL_MODULE_PATH
// passed through realpath; if realpath fails the result is empty and the path comparisons fail.
std::string realModulePath() {
  char buf[PATH_MAX];
  return ::realpath(PENDREL_MODULE_PATH, buf) ? buf : "";
}

// StringFunctions' class key; the same identifier appears in its ProgID's Clsid value and in the
// type library's coclass entry.
const std::string kClsid = "CLSID\\{2233B625-4B1D-4C74-B418-DCF135D6186E}";

}  // namespace

TEST(Registration, WritesTheClassKeys) {
  test::ScopedRegistry sandbox("register");
  ASSERT_EQ(test::moduleRegister(true), S_OK);
  EXPECT_EQ(defaultOf(kClsid), "") << "StringFunctions has no description";
  EXPECT_EQ(defaultOf(kClsid + "\\InprocServer32"), realModulePath());
  EXPECT_EQ(defaultOf(kClsid + "\\InprocServer32", "ThreadingModel"), "<no value>")
      << "a single-threaded class writes no threading model";
  EXPECT_EQ(defaultOf(kClsid + "\\ProgID"), "OruPendrel.StringFunctions");
  EXPECT_EQ(defaultOf(kClsid + "\\Version"), "1.0");
  EXPECT_EQ(defaultOf(kClsid + "\\TypeLib"), "{42E66F6F-1055-4C14-A5EB-236F4AA940CE}");
  EXPECT_EQ(defaultOf("OruPendrel.StringFunctions\\Clsid"), "{2233B625-4B1D-4C74-B418-DCF135D6186E}");
  const std::string lib = "TypeLib\\{42E66F6F-1055-4C14-A5EB-236F4AA940CE}\\1.0";
  EXPECT_EQ(defaultOf(lib), "Oru Common Dialogs / functions Library");
  EXPECT_EQ(defaultOf(lib + "\\0\\win32"), realModulePath());
  EXPECT_EQ(defaultOf("Interface\\{5B13E388-387F-4D0C-A2F6-3E2B3B9D5377}"), "IStringFunctions");
  // Every value is a text.
  for (const auto& [name, value] : Key::open(Root::ClassesRoot, kClsid + "\\InprocServer32")->values())
    EXPECT_EQ(value.kind, registry::ValueKind::String) << name;
  OLECHAR* progId = nullptr;
  // The runtime's own ProgID lookup must agree with the key written above; it returns memory the
  // caller frees with CoTaskMemFree.
  ASSERT_EQ(ProgIDFromCLSID(CLSID_StringFunctions, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"OruPendrel.StringFunctions");
  CoTaskMemFree(progId);
}

TEST(Registration, TwiceIsHarmlessAndUnregisteringRemovesEverything) {
  test::ScopedRegistry sandbox("twice");
  ASSERT_EQ(test::moduleRegister(true), S_OK);
  // A second registration over the first must succeed and leave the same entries.
  ASSERT_EQ(test::moduleRegister(true), S_OK);
  EXPECT_EQ(defaultOf(kClsid + "\\ProgID"), "OruPendrel.StringFunctions");
  ASSERT_EQ(test::moduleUnregister(), S_OK);
  // Unregistering removes the class, ProgID, type-library and interface keys themselves, not only
  // their values.
  EXPECT_FALSE(registry::keyExists(Root::ClassesRoot, kClsid));
  EXPECT_FALSE(registry::keyExists(Root::ClassesRoot, "OruPendrel.StringFunctions"));
  EXPECT_FALSE(registry::keyExists(Root::ClassesRoot, "TypeLib\\{42E66F6F-1055-4C14-A5EB-236F4AA940CE}"));
  EXPECT_FALSE(registry::keyExists(Root::ClassesRoot, "Interface\\{5B13E388-387F-4D0C-A2F6-3E2B3B9D5377}"));
  EXPECT_EQ(test::moduleUnregister(), S_OK) << "unregistering an unregistered module succeeds";
  ComPtr<IUnknown> none;
  // With the class key gone, the runtime reports the class as not registered.
  EXPECT_EQ(CoCreateInstance(CLSID_StringFunctions, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.putVoid()),
            REGDB_E_CLASSNOTREG);
}

TEST(Registration, PerUserRegistrationStaysInTheUserHive) {
  test::ScopedRegistry sandbox("peruser");
  {
    // While this scoped object lives, registration writes land in the user's Software\Classes; the
    // block ends it before the checks, so the lookups below go through the ordinary merged view.
    registry::ClassesRootToUser perUser;
    ASSERT_EQ(test::moduleRegister(true), S_OK);
  }
  EXPECT_TRUE(registry::keyExists(Root::CurrentUser, "Software\\Classes\\" + kClsid));
  EXPECT_FALSE(registry::keyExists(Root::LocalMachine, "Software\\Classes\\" + kClsid));
  auto object = test::create<IStringFunctions>(CLSID_StringFunctions);
  EXPECT_TRUE(object) << "the merged classes view finds a per-user class";
}

namespace {

// Every key below HKEY_<root>\Software\Classes, as paths relative to it, except the shared
// containers CLSID, Interface and TypeLib themselves, which removing a registration leaves.
std::vector<std::string> classesKeys(Root root) {
  // Walks depth first with an explicit stack, starting from the empty path for Software\Classes
  // itself, and skips keys that cannot be opened. The shared containers are still descended into,
  // so CLSID\{…} is listed while CLSID alone is not.
  std::vector<std::string> out;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string path = pending.back();
    pending.pop_back();
    auto key = Key::open(root, "Software\\Classes" + (path.empty() ? "" : "\\" + path));
    if (!key) continue;
    for (const std::string& sub : key->subKeyNames()) {
      const std::string below = path.empty() ? sub : path + "\\" + sub;
      pending.push_back(below);
      if (below != "CLSID" && below != "Interface" && below != "TypeLib") out.push_back(below);
    }
  }
  // Sorted so that two listings compare equal whatever order the subkeys were enumerated in.
  std::sort(out.begin(), out.end());
  return out;
}

void registerFor(Root side) {
  // The redirection lives only while this helper runs, so it covers just the one registration
  // call; for the machine side nothing is redirected.
  std::optional<registry::ClassesRootToUser> perUser;
  if (side == Root::CurrentUser) perUser.emplace();
  ASSERT_EQ(test::moduleRegister(true), S_OK);
}

void unregisterFor(Root side) {
  std::optional<registry::ClassesRootToUser> perUser;
  if (side == Root::CurrentUser) perUser.emplace();
  ASSERT_EQ(test::moduleUnregister(), S_OK);
}

}  // namespace

// Registered for the user and for the machine, unregistering one side removes every key it
// wrote there (the type library's emptied key included) and leaves the other side whole.
TEST(Registration, UnregisteringOneHiveOfTwoLeavesNothingThereAndTheOtherWhole) {
  // Runs the scenario twice, unregistering the machine side first and then the user side first,
  // each pass with its own ScopedRegistry.
  for (Root first : {Root::LocalMachine, Root::CurrentUser}) {
    const Root other = first == Root::LocalMachine ? Root::CurrentUser : Root::LocalMachine;
    test::ScopedRegistry sandbox("both");
    // These snapshots, taken before anything is registered, are what each side must return to.
    const std::vector<std::string> before = classesKeys(first), otherBefore = classesKeys(other);
    registerFor(Root::CurrentUser);
    registerFor(Root::LocalMachine);
    const std::vector<std::string> otherRegistered = classesKeys(other);
    ASSERT_NE(otherRegistered, before);
    // Only the first side is unregistered here; the other must keep every key, and the class must
    // still be creatable through it.
    unregisterFor(first);
    EXPECT_EQ(classesKeys(first), before) << "unregistering " << registry::rootName(first);
    EXPECT_EQ(classesKeys(other), otherRegistered) << "the other side after unregistering " << registry::rootName(first);
    EXPECT_TRUE(test::create<IStringFunctions>(CLSID_StringFunctions)) << "still registered on the other side";
    unregisterFor(other);
    EXPECT_EQ(classesKeys(other), otherBefore);
    // With both sides unregistered, the merged view holds no type library key either.
    EXPECT_FALSE(registry::keyExists(Root::ClassesRoot, "TypeLib\\{42E66F6F-1055-4C14-A5EB-236F4AA940CE}"));
  }
}

TEST(Registration, AModuleInAFolderWithSpacesRegistersItsFullPath) {
  test::ScopedRegistry sandbox("spaces");
  const std::string folder = test::freshFolder("folder with spaces");
  // The copy keeps the module's file name but sits in a folder whose name has spaces, so the
  // stored path must come back whole.
  const std::string copy = folder + "/libPendrel02.so";
  std::filesystem::copy_file(PENDREL_MODULE_PATH, copy);
  // The copy is loaded and registered through its own handle, so the paths written are the copy's,
  // not PENDREL_MODULE_PATH.
  void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(handle, "DllRegisterServer"));
  ASSERT_EQ(reg(), S_OK);
  EXPECT_EQ(defaultOf(kClsid + "\\InprocServer32"), copy);
  EXPECT_EQ(defaultOf("TypeLib\\{42E66F6F-1055-4C14-A5EB-236F4AA940CE}\\1.0\\0\\win32"), copy);
  {
    auto object = test::create<IStringFunctions>(CLSID_StringFunctions);
    ASSERT_TRUE(object);
    BSTR digit = nullptr;
    ASSERT_EQ(object->CheckNumberDigit(nullptr, &digit), S_OK);
    SysFreeString(digit);
  }
  auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(handle, "DllCanUnloadNow"));
  // With the object released at the end of the block, the copy reports it can be unloaded before
  // its handle is closed.
  EXPECT_EQ(canUnload(), S_OK);
  ::dlclose(handle);
}

TEST(Registration, AFailureLeavesARecordWithItsCause) {
  test::ScopedRegistry sandbox("damaged");
  {  // a machine hive that is not a database at all
    std::FILE* f = std::fopen((sandbox.folder() + "/machine.db").c_str(), "wb");
    ASSERT_TRUE(f);
    // 512 copies of a 20-character phrase make 10240 bytes of plain text in place of the machine
    // hive, so registration cannot use it and must return E_FAIL.
    for (int i = 0; i < 512; ++i) std::fputs("not a registry hive ", f);
    std::fclose(f);
  }
  // Clears the thread's error record so the one read below can only come from this registration.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(test::moduleRegister(true), E_FAIL);
  ComPtr<IErrorInfo> record;
  ASSERT_EQ(GetErrorInfo(0, record.put()), S_OK) << "the entry point leaves the reason behind";
  Bstr description, source;
  record->GetDescription(description.put());
  record->GetSource(source.put());
  const std::u16string text(description.view());
  // The description must start with this fixed line and its carriage return and be longer than it,
  // so a cause follows on the next line.
  const std::u16string contract = u"Error creating system registry entry\r";
  ASSERT_GT(text.size(), contract.size());
  EXPECT_EQ(text.substr(0, contract.size()), contract) << "the message, then its cause on a second line";
  EXPECT_EQ(source.view(), u"OruPendrel");
}
