/*
 * Lets COM callers use the finder. Each method turns its BSTR argument into UTF-8, calls findFiles
 * or makeRelative, and writes the UTF-8 result back as UTF-16 into the out parameter. All of this
 * runs inside guard. FindExisting and Expand differ only by kFindExists.
 */
#include "util/find_file_object.h"

#include "pendrel/text.h"
#include "util/file_finder.h"
#include "util/folder_tokens.h"

namespace pendrel::util {

using frame::setOutUtf16;
using text::fromUtf8;
using text::utf8Of;

// List hands its Flags to findFiles unchanged, so each library bit must equal the interface
// enumeration's value; any mismatch stops the build here.
static_assert(kFindExists == ffExists && kFindWriteable == ffWriteable && kFindLatest == ffLatest &&
              kFindFirst == ffFirst && kFindRecurse == ffRecurse && kFindDirectory == ffDirectory &&
              kFindForcePath == ffForcePath);

// Paths travel as UTF-8 from the caller to the disk and back, so names beyond the working code
// page are found and returned intact.
HRESULT TFindFile::FindExisting(BSTR FileName, BSTR* Value) {
  return guard([&] { setOutUtf16(Value, fromUtf8(findFiles(utf8Of(FileName), kFindExists | kFindFirst))); });
}

HRESULT TFindFile::Expand(BSTR FileName, BSTR* Value) {
  // Without kFindExists, a name with no wildcard comes back as written even when nothing is on
  // disk; kFindFirst keeps only the first name in entry order.
  return guard([&] { setOutUtf16(Value, fromUtf8(findFiles(utf8Of(FileName), kFindFirst))); });
}

HRESULT TFindFile::MakeRelative(BSTR AbsoluteFileName, BSTR* Value) {
  return guard([&] { setOutUtf16(Value, fromUtf8(makeRelative(utf8Of(AbsoluteFileName)))); });
}

HRESULT TFindFile::List(BSTR Path, EFindFlags Flags, BSTR* Value) {
  // findFiles adds kFindExists for Latest or Recurse, and kFindWriteable for ForcePath.
  return guard([&] { setOutUtf16(Value, fromUtf8(findFiles(utf8Of(Path), Flags))); });
}

void TFindFile::GetFolderTokens(std::vector<std::string>& list) { util::GetFolderTokens(list); }

void registerFindFile(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TFindFile::classInfo("TFindFile", CLSID_FindFile),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::util
