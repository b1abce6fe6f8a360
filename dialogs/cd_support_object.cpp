/*
 * Implements the CDSupport object's methods, each running its work inside guard and turning the
 * host's ANSI and wide strings into UTF-8 for the dialog library and back. The about box goes to
 * an external component reached through IDispatch slots when its class is registered, else to the
 * dialog library with content built by aboutContent. Splash and recent-list calls go to the
 * desktop companion only when its class is registered and otherwise do nothing. File dialogs parse
 * the host's default name and filter with the rules from cd_support_rules and add a default
 * extension to the chosen name.
 */
#include "dialogs/cd_support_object.h"

#include <sys/stat.h>

#include "dialogs/about_content.h"
#include "dialogs/cd_support_rules.h"
#include "dialogs/desktop_companion.h"
#include "gui/dialog_layer.h"
#include "dialogs/slot_call.h"
#include "frame/create_object.h"
#include "pendrel/message_box.h"
#include "pendrel/modules.h"
#include "pendrel/path_form.h"
#include "pendrel/text.h"
#include "support/version_information.h"
#include "util/folder_tokens.h"

namespace pendrel::dialogs {
namespace {

using frame::outRef;
using frame::setOut;
using support::RVersionInformation;
using support::TVersionInformation;
using text::ansiOf;

// The maker's external about box, reached by class id and called by slot.
// {55E3D11A-F9BB-4C89-B8B8-1344CB67F182}
constexpr CLSID CLSID_AboutBoxComponent = {
    0x55E3D11A, 0xF9BB, 0x4C89, {0xB8, 0xB8, 0x13, 0x44, 0xCB, 0x67, 0xF1, 0x82}};
// Slot numbers passed to callSlot on the external about box; each value slot is given one BSTR,
// while kShow takes none and is called last.
enum AboutBoxSlot { kShow = 7, kShortName = 9, kFirstYear = 13, kLastYear = 15, kVersion = 17, kProductVersion = 19 };

// A component counts as installed when the registry gives a ProgID for its class.
bool registered(const CLSID& clsid) {
  LPOLESTR progId = nullptr;
  // Only the lookup's success is used; the ProgID is freed at once, and CoTaskMemFree accepts the
  // null left by a failed lookup.
  const bool found = SUCCEEDED(ProgIDFromCLSID(clsid, &progId));
  CoTaskMemFree(progId);
  return found;
}

template <class I>
ComPtr<I> createComponent(const CLSID& clsid, const IID& iid) {
  ComPtr<I> component;
  // In-process servers only; a failed creation raises ComError carrying the HRESULT and its text.
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, component.putVoid());
  if (FAILED(hr)) throw ComError(hr, statusText(hr));
  // A success without an interface pointer is raised as E_NOINTERFACE, so a returned pointer is
  // never null.
  if (!component) throw ComError(E_NOINTERFACE, statusText(E_NOINTERFACE));
  return component;
}

Bstr wide(const std::string& ansi) { return Bstr(text::fromAnsi(ansi)); }

std::string utf8(const std::string& ansi) { return text::ansiToUtf8(ansi); }

void raiseIfFailed(bool ok, const std::string& error) {
  // The dialog library reports errors in UTF-8, while Error carries ANSI text.
  if (!ok) throw Error(text::utf8ToAnsi(error));
}

// The about box: the maker's component when it is installed, else the library's own form.
void showAbout(uint32_t owner, const RVersionInformation& v, const std::vector<std::string>& extra) {
  AboutFacts facts;
  facts.extraLines = extra;
  TVersionInformation::GetInstalledProducts(facts.installedProducts, true);
  facts.userName = TVersionInformation::GetUserName();
  // The content and years are built before the branch; the component path reads only the years and
  // passes the other values straight from the version fields.
  gui::AboutContent content = aboutContent(v, facts);
  const CopyrightYears years = aboutCopyrightYears(v.LegalCopyright, yearOf(v.FileDate));
  if (registered(CLSID_AboutBoxComponent)) {
    auto box = createComponent<IDispatch>(CLSID_AboutBoxComponent, IID_IDispatch);
    // Each value goes through its own slot call and the first failing status raises, so kShow is
    // reached only after every value was accepted.
    auto give = [&](AboutBoxSlot slot, const std::string& value) {
      checkStatus(callSlot(box.get(), slot, wide(value).get()));
    };
    give(kShortName, aboutShortName(v));
    give(kFirstYear, std::to_string(years.first));
    give(kLastYear, std::to_string(years.last));
    give(kVersion, v.Version);
    give(kProductVersion, v.ProductVersion);
    checkStatus(callSlot(box.get(), kShow));
    return;
  }
  // The module's icon: a picture shipped beside it with its name.
  const std::string file = utf8(v.FileName);
  // Strips the extension only when the last full stop lies in the file name after its first
  // character: "/opt/app/tool.so" gives "/opt/app/tool", while "/a.b/tool" and "/opt/.hidden" stay
  // whole; with no slash, npos + 1 wraps to 0.
  const std::string base = file.substr(0, file.rfind('.') > file.rfind('/') + 1 ? file.rfind('.') : file.size());
  // The PNG picture is tried first; the first file that exists is used.
  for (const char* extension : {".png", ".svg"}) {
    struct stat st {};
    if (!base.empty() && ::stat((base + extension).c_str(), &st) == 0) {
      content.iconFile = base + extension;
      break;
    }
  }
  std::string error;
  raiseIfFailed(gui::dialogLibrary().aboutBox(owner, &content, &error), error);
}

std::string fileDialog(bool save, int32_t parent, BSTR title, BSTR defFileName, BSTR filter) {
  gui::FileDialogRequest request;
  request.save = save;
  request.owner = static_cast<uint32_t>(parent);
  request.title = text::utf8Of(title);
  const DialogStart start = dialogStart(ansiOf(defFileName));
  request.folder = utf8(slashPath(start.folder));
  request.fileName = utf8(start.name);
  const FilterPairs filters = dialogFilters(ansiOf(filter));
  for (const auto& [description, pattern] : filters) request.filters.emplace_back(utf8(description), utf8(pattern));
  std::string chosen, error;
  int selected = 0;
  // `selected` is later used as an index into `filters` to choose the default extension.
  raiseIfFailed(gui::dialogLibrary().fileDialog(&request, &chosen, &selected, &error), error);
  // An empty choice returns an empty string, with no extension added.
  if (chosen.empty()) return {};
  return withDefaultExtension(text::utf8ToAnsi(chosen), filters, selected);
}

}  // namespace

HRESULT TCDSupport::About(int32_t ParentWindowHandle, int32_t ModuleHandle, BSTR ExtraInfo) {
  return guard([&] {
    const RVersionInformation v = TVersionInformation::GetVersionInformation(static_cast<uint32_t>(ModuleHandle));
    // ExtraInfo is split on carriage returns; its link lines are taken out later by aboutContent.
    showAbout(static_cast<uint32_t>(ParentWindowHandle), v, extraInfoLines(ansiOf(ExtraInfo)));
  });
}

HRESULT TCDSupport::Splash(int32_t, int32_t ModuleHandle, IUnknown** Value) {
  return guard([&] {
    // Cleared first, so the caller sees a null handle when no companion is registered or a later
    // step raises.
    outRef(Value) = nullptr;
    // A negative module handle raises the range-check error before anything is created.
    const uint32_t module = checkedHandle(ModuleHandle);
    if (!registered(CLSID_DesktopCompanion)) return;
    auto companion = createComponent<IDesktopCompanion>(CLSID_DesktopCompanion, IID_IDesktopCompanion);
    const RVersionInformation v = TVersionInformation::GetVersionInformation(module);
    const SplashVersion version = splashVersion(v.ProductVersion, v.ShortVersion);
    const CopyrightYears years = splashCopyrightYears(v.LegalCopyright, yearOf(v.FileDate));
    // E.g. ProductName "Pendrel" and InternalName "Tool" give "Pendrel(TM) Tool".
    const Bstr title = wide(v.ProductName + "(TM) " + v.InternalName);
    // Years outside the 16-bit range raise the range-check error, as do the major and minor
    // numbers below.
    const int16_t first = checkedShort(years.first), last = checkedShort(years.last);
    // A numeric version goes as two numbers, minor being -1 when it was zero; any other version
    // goes as its text.
    if (version.numeric) {
      const int16_t major = checkedShort(version.major), minor = checkedShort(version.minor);
      checkStatus(companion->Splash(title.get(), 0, major, minor, first, last, 0));
    } else {
      checkStatus(companion->SplashText(title.get(), 0, wide(version.text).get(), first, last, 0));
    }
    *Value = companion.detach();
  });
}

HRESULT TCDSupport::SplashStatus(IUnknown* StatusHandle, BSTR Status) {
  // guard's result is discarded; a null handle, or one without the companion's interface, does
  // nothing.
  guard([&] {
    if (!StatusHandle) return;
    ComPtr<IDesktopCompanion> companion;
    if (FAILED(StatusHandle->QueryInterface(IID_IDesktopCompanion, companion.putVoid())) || !companion) return;
    companion->SplashStatus(Status);
  });
  // Whatever went wrong stays unreported: a splash's status line is never worth a failure.
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT TCDSupport::Open(int32_t ParentWindow, BSTR Title, BSTR DefFileName, BSTR Filter, BSTR* Value) {
  return guard([&] { setOut(Value, fileDialog(false, ParentWindow, Title, DefFileName, Filter)); });
}

HRESULT TCDSupport::Save(int32_t ParentWindow, BSTR Title, BSTR DefFileName, BSTR Filter, BSTR* Value) {
  return guard([&] { setOut(Value, fileDialog(true, ParentWindow, Title, DefFileName, Filter)); });
}

HRESULT TCDSupport::Close(int32_t WindowHandle) {
  return guard([&] {
    // A negative handle raises the range-check error; a zero handle is then ignored.
    const uint32_t window = checkedHandle(WindowHandle);
    // Without a display there is no window to close.
    if (window == 0 || !pendrel::ui::displayAvailable()) return;
    std::string error;
    raiseIfFailed(gui::dialogLibrary().closeWindow(window, &error), error);
  });
}

HRESULT TCDSupport::TestDlg1(int32_t ParentWindow, int32_t TestAction) {
  return guard([&] {
    // Any action other than 1 succeeds and does nothing.
    if (TestAction != 1) return;
    std::vector<std::string> tokens;
    util::GetFolderTokens(tokens);
    // Folder tokens arrive in ANSI and are converted in place for the dialog library.
    for (std::string& token : tokens) token = utf8(token);
    auto finder = frame::createObject<IFindFile>(CLSID_FindFile);
    std::string error;
    raiseIfFailed(gui::dialogLibrary().findFileTest(static_cast<uint32_t>(ParentWindow), finder.get(), &tokens, &error),
                  error);
  });
}

HRESULT TCDSupport::AddRecentApp() {
  return guard([&] {
    // Without a registered companion the call succeeds and does nothing.
    if (!registered(CLSID_DesktopCompanion)) return;
    const RVersionInformation v = TVersionInformation::GetProgramVersionInformation();
    auto companion = createComponent<IDesktopCompanion>(CLSID_DesktopCompanion, IID_IDesktopCompanion);
    checkStatus(companion->AddRecentApp(wide(v.FileName).get(), wide(v.Name).get()));
  });
}

HRESULT TCDSupport::AddRecentDoc(BSTR Document) {
  return guard([&] {
    if (!registered(CLSID_DesktopCompanion)) return;
    auto companion = createComponent<IDesktopCompanion>(CLSID_DesktopCompanion, IID_IDesktopCompanion);
    const RVersionInformation v = TVersionInformation::GetProgramVersionInformation();
    // The document BSTR is passed through unchanged; the program's file name tells the companion
    // which program used it.
    checkStatus(companion->AddRecentDoc(Document, wide(v.FileName).get()));
  });
}

void registerCDSupport(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TCDSupport::classInfo("TCDSupport", CLSID_CDSupport),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::dialogs
