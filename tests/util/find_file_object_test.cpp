// FindFile through its slots: texts cross the boundary as UTF-16, failures leave a status and an
// error record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness/module_environment.h"
#include "harness/sandbox.h"
#include "pendrel/text.h"

using namespace pendrel;
namespace fs = std::filesystem;

namespace {

// Calls a method slot that takes a BSTR in and gives a BSTR out, checks its HRESULT against the
// expected one, and returns the output as UTF-16.
std::u16string call(IFindFile* f, HRESULT (STDMETHODCALLTYPE IFindFile::*method)(BSTR, BSTR*), std::u16string_view in,
                    HRESULT expected = S_OK) {
  Bstr arg(in), out;
  EXPECT_EQ((f->*method)(arg.get(), out.put()), expected) << text::toUtf8(in);
  return std::u16string(out.view());
}

std::u16string wide(const std::string& utf8) { return text::fromUtf8(utf8); }

}  // namespace

// Expand replaces the {$WT} token with the tmp folder under PENDREL_FOLDER_ROOT and turns
// backslashes into slashes. FindExisting gives an empty text until the file exists, and
// MakeRelative turns the path back into the token form.
TEST(FindFileObject, ExpandAndFindExisting) {
  auto f = test::create<IFindFile>(CLSID_FindFile);
  ASSERT_TRUE(f);
  const std::string temp = std::string(std::getenv("PENDREL_FOLDER_ROOT")) + "/tmp";
  fs::create_directories(temp);
  fs::remove(temp + "/log.txt");
  EXPECT_EQ(call(f.get(), &IFindFile::Expand, u"{$WT}\\log.txt"), wide(temp + "/log.txt"));
  EXPECT_EQ(call(f.get(), &IFindFile::FindExisting, u"{$WT}\\log.txt"), u"");
  std::ofstream(temp + "/log.txt") << "now it exists";
  EXPECT_EQ(call(f.get(), &IFindFile::FindExisting, u"{$WT}\\log.txt"), wide(temp + "/log.txt"));
  EXPECT_EQ(call(f.get(), &IFindFile::MakeRelative, wide(temp + "/log.txt")), u"{$WT}\\log.txt");
}

TEST(FindFileObject, ListWithFlagsAndNamesBeyondTheCodePage) {
  auto f = test::create<IFindFile>(CLSID_FindFile);
  ASSERT_TRUE(f);
  const std::string folder = test::freshFolder("object");
  const std::u16string name = u"\u4E2D\u6587 \u00E9t\u00E9.csv";
  std::ofstream(folder + "/" + text::toUtf8(name)) << "x";
  std::ofstream(folder + "/plain.csv") << "x";
  Bstr path(wide(folder) + u"\\*.CSV"), out;
  // The pattern uses a backslash and an upper-case extension, yet it matches lower-case .csv
  // files, including a name with characters outside the code page. Results are joined with '|',
  // with plain.csv listed first.
  ASSERT_EQ(f->List(path.get(), static_cast<EFindFlags>(ffExists | ffWriteable), out.put()), S_OK);
  EXPECT_EQ(out.view(), wide(folder) + u"/plain.csv|" + wide(folder) + u"/" + name);
}

TEST(FindFileObject, FailuresLeaveAnErrorRecord) {
  auto f = test::create<IFindFile>(CLSID_FindFile);
  ASSERT_TRUE(f);
  // A bad registry root inside a {$REG:...} token makes the call fail with E_UNEXPECTED and an
  // empty output, and leaves an error record with the AL080 text, the source and the interface id.
  EXPECT_EQ(call(f.get(), &IFindFile::Expand, u"{$REG:HKU\\Software,Value,x}\\in.dat", E_UNEXPECTED), u"");
  const test::ErrorRecord record = test::takeErrorRecord();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.description, u"[AL080] Bad registry key root HKU.");
  EXPECT_EQ(record.source, u"OruPendrel.FindFile");
  EXPECT_EQ(record.iid, IID_IFindFile);
  Bstr out;
  EXPECT_EQ(f->List(nullptr, static_cast<EFindFlags>(0), out.put()), S_OK) << "a null text is the empty text";
  EXPECT_EQ(out.view(), u"");
  // A null input counts as an empty text, but a null output pointer is refused with E_POINTER.
  EXPECT_EQ(f->List(nullptr, static_cast<EFindFlags>(0), nullptr), E_POINTER);
}
