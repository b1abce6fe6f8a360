/*
 * Implements the ToolLink object: it holds a catalogue file name and topic, loads the catalogue's
 * settings on first need, counts and builds the topic's tree of links, opens the selection dialog
 * and carries out a link's command. Initialize creates the file finder, tag interface list and
 * Tovrin link the other methods use, so it must run first. Changing the file name drops the loaded
 * settings and the built tree. Commands go by kind to the Tovrin link, to the assistant component
 * through late-bound calls, to the desktop's handler of addresses, or to a program started from an
 * argument vector.
 */
#include "links/tool_link_object.h"

#include <filesystem>
#include <system_error>

#include "base/message_text.h"
#include "gui/dialog_layer.h"
#include "frame/create_object.h"
#include "links/busy_cursor.h"
#include "links/catalogue.h"
#include "links/link_command.h"
#include "links/tool_link_item.h"
#include "links/tool_link_messages.h"
#include "pendrel/ascii.h"
#include "pendrel/message_box.h"
#include "pendrel/modules.h"
#include "pendrel/shell.h"
#include "pendrel/text.h"
#include "support/launch.h"
#include "support/version_information.h"

namespace pendrel::links {
namespace {

using frame::outRef;
using frame::setOut;
using support::RVersionInformation;
using support::TVersionInformation;
using text::ansiOf;

// The class of the separately installed assistant component (its library's CoAssistant).
constexpr CLSID CLSID_Assistant{0x5B2F3A0F, 0x59A6, 0x45BD, {0x90, 0x01, 0x5D, 0x2B, 0x39, 0x82, 0xCB, 0x4A}};

void errorBox(int32_t owner, const std::string& ansiText) {
  ui::messageBox(static_cast<uint32_t>(owner), "Error", text::ansiToUtf8(ansiText), ui::Icon::Stop, ui::Buttons::Ok,
                 false);
}

bool exists(const std::string& ansiPath) {
  std::error_code ec;
  // Any error while checking counts as not there.
  return std::filesystem::exists(text::ansiToUtf8(ansiPath), ec);
}

// A file name without its folder and extension: the default catalogue is named after the host.
std::string defaultCatalogueName() {
  std::string name = text::utf8ToAnsi(moduleFileName(0).value_or(""));
  // With no folder separator find_last_of gives npos, and npos+1 is 0, so the whole name stays;
  // "C:\Apps\Writer.exe" gives "Writer.ResourceLink".
  name = name.substr(name.find_last_of("/\\") + 1);
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".ResourceLink";
}

Variant textArg(const std::string& ansi) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstrVal = text::bstrFromAnsi(ansi);
  return v;
}

Variant longArg(int32_t n) {
  Variant v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

Variant objectArg(IDispatch* object) {
  Variant v;
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  // The Variant gets its own reference to hold.
  object->AddRef();
  return v;
}

// Calls a member of the assistant by name, with the arguments in order.
void callByName(IDispatch& object, const char16_t* name, const std::vector<Variant>& args) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  checkStatus(object.GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
  // DISPPARAMS lists the last argument first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Variant result;
  EXCEPINFO excep{};
  const HRESULT hr = object.Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    const std::string description = excep.bstrDescription ? ansiOf(excep.bstrDescription) : std::string();
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // An exception whose scode is 0 is raised as E_FAIL, with its description as the message.
    throw ComError(excep.scode ? excep.scode : E_FAIL, description);
  }
  checkStatus(hr);
}

}  // namespace

void TToolKitLink::Initialize() {
  interfaceList_ = frame::createObject<ITagInterfaceList>(CLSID_TagInterfaceList);
  findFile_ = frame::createObject<IFindFile>(CLSID_FindFile);
  tovrinLink_ = frame::createObject<ITovrinLink>(CLSID_TovrinLink);
}

HRESULT TToolKitLink::get_FileName(BSTR* Value) {
  return guard([&] { setOut(Value, fileName_); });
}

HRESULT TToolKitLink::put_FileName(BSTR Value) {
  return guard([&] {
    const std::string name = ansiOf(Value);
    // The same name in other letter case keeps the loaded catalogue and tree.
    if (ascii::equalFolded(name, fileName_)) return;
    fileName_ = name;
    settings_.reset();
    rootItem_ = nullptr;
  });
}

HRESULT TToolKitLink::get_TopicName(BSTR* Value) {
  return guard([&] { setOut(Value, topicName_); });
}

// A new topic drops the loaded files but keeps a tree already built; a host that wants the tree
// of another topic names the files again or uses a new object.
HRESULT TToolKitLink::put_TopicName(BSTR Value) {
  return guard([&] {
    // The topic is compared only after normalising it with the host's internal name.
    const std::string topic =
        NormaliseTopic(ansiOf(Value), TVersionInformation::GetProgramVersionInformation().InternalName);
    if (ascii::equalFolded(topic, topicName_)) return;
    topicName_ = topic;
    settings_.reset();
  });
}

void TToolKitLink::LoadCatalogue() {
  if (settings_) return;
  BusyCursor busy;
  // Three cases: no name uses the catalogue named after the host; a name holding a folder
  // separator is looked up through the file finder and loaded from the list it returns; a bare
  // name opens the program's own settings of that name.
  if (fileName_.empty()) {
    settings_ = std::make_unique<support::TProgramMultipleSettings>(defaultCatalogueName());
  } else if (fileName_.find_first_of("\\/") != std::string::npos) {
    auto settings = std::make_unique<support::TMultipleSettings>();
    Bstr found;
    checkStatus(findFile_->List(Bstr(text::fromAnsi(fileName_)).get(), ffExists, found.put()));
    settings->LoadFromFileList(ansiOf(found.get()));
    settings_ = std::move(settings);
  } else {
    settings_ = std::make_unique<support::TProgramMultipleSettings>(fileName_);
  }
}

int32_t TToolKitLink::count() {
  LoadCatalogue();
  // Loads on first use; later calls count again from the settings already loaded.
  return CountLinks(settings_->Root(), topicName_);
}

HRESULT TToolKitLink::get_Count(int32_t* Value) {
  return guard([&] {
    outRef(Value);
    *Value = count();
  });
}

HRESULT TToolKitLink::Select(int32_t Parent) {
  return guard([&] {
    // With no links for the topic no dialog opens and the call succeeds.
    if (count() <= 0) return;
    std::string error;
    const std::string hostKey = TVersionInformation::GetProgramKeyPath(0);
    auto* self = static_cast<IToolLink*>(findInterface(IID_IToolLink));
    // The dialog gets this object's IToolLink, the flags and the host's key path; its UTF-8 reason
    // comes back as an ANSI error.
    if (!gui::dialogLibrary().linkSelect(static_cast<uint32_t>(Parent), self, flags_, hostKey.c_str(), &error))
      throw Error(text::utf8ToAnsi(error));
  });
}

HRESULT TToolKitLink::get_InterfaceList(ITagInterfaceList** Value) {
  return guard([&] {
    outRef(Value) = interfaceList_.get();
    // The caller gets a reference of its own.
    interfaceList_->AddRef();
  });
}

HRESULT TToolKitLink::get_Flags(EToolLinkFlags* Value) {
  return guard([&] { outRef(Value) = static_cast<EToolLinkFlags>(flags_); });
}

HRESULT TToolKitLink::put_Flags(EToolLinkFlags Value) {
  return guard([&] { flags_ = static_cast<int32_t>(Value); });
}

HRESULT TToolKitLink::ExecCommand(int32_t WindowHandle, BSTR Command, VARIANT_BOOL* Value) {
  return guard([&] {
    outRef(Value);
    *Value = exec(WindowHandle, ansiOf(Command)) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TToolKitLink::RootItem(IToolLinkItem** Value) {
  return guard([&] {
    outRef(Value);
    // Called for its loading of the settings; the count itself is not needed.
    count();
    // The tree is built once and shared by every later call until the file name changes.
    if (!rootItem_) rootItem_ = TToolLinkItem::Build(factory(), *BuildCatalogue(settings_->Root(), topicName_));
    *Value = rootItem_.get();
    rootItem_->AddRef();
  });
}

bool TToolKitLink::exec(int32_t windowHandle, const std::string& command) {
  BusyCursor busy;
  const LinkCommand c = ParseLinkCommand(command);
  switch (c.kind) {
    case LinkCommand::Kind::Tovrin: {
      const RVersionInformation host = TVersionInformation::GetProgramVersionInformation();
      // The host's product name and short version go with the action; a failure raises rather than
      // returning false.
      checkStatus(tovrinLink_->Action(windowHandle, Bstr(text::fromAnsi(host.ProductName)).get(),
                                      Bstr(text::fromAnsi(host.ShortVersion)).get(),
                                      static_cast<ETovrinAction>(c.action), Bstr(text::fromAnsi(c.code)).get(),
                                      Bstr(text::fromAnsi(c.data)).get()));
      return true;
    }
    case LinkCommand::Kind::Assist:
      return callAssistant(windowHandle, c.rest);
    case LinkCommand::Kind::Url:
      // An address or a document to show, never a program to run: that is what "exec" is for.
      if (shellOpenDocument(text::ansiToUtf8(c.rest)) <= 32) {
        // Reached when opening gives 32 or less; the message names the address and the call
        // reports false.
        errorBox(windowHandle, fillMessage(tool_link_messages::kUrlFailed, {c.rest}));
        return false;
      }
      return true;
    case LinkCommand::Kind::Run:
      // Reports true even when the program does not start; RunCommandLine shows that failure
      // itself.
      RunCommandLine(c.rest);
      return true;
    case LinkCommand::Kind::None:
      break;
  }
  return false;
}

bool TToolKitLink::callAssistant(int32_t windowHandle, std::string rest) {
  // The first token names the assistant file, found like any resource; the next, when present,
  // goes to SetArgument.
  const std::string file = FindResourceFile(support::NextToken(rest));
  if (file.empty()) {
    errorBox(windowHandle, tool_link_messages::kAssistantFileMissing);
    return false;
  }
  ComPtr<IDispatch> assistant;
  // A failure to create the assistant, or of any call below, raises instead of returning false.
  checkStatus(CoCreateInstance(CLSID_Assistant, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, assistant.putVoid()));
  callByName(*assistant, u"Load", {textArg(file)});
  callByName(*assistant, u"SetInterfaceList", {objectArg(interfaceList_.get())});
  const std::string argument = support::NextToken(rest);
  if (!argument.empty()) callByName(*assistant, u"SetArgument", {textArg(argument)});
  // The second argument depends on whether an owner window was given; the call reports true once
  // Show succeeds.
  callByName(*assistant, u"Show", {longArg(windowHandle), longArg(windowHandle != 0 ? 3 : 1)});
  return true;
}

// Programs start from an argument vector, never through a shell: each quoted part is one
// argument, and a resource token stands for one path however many blanks it holds.
void TToolKitLink::RunCommandLine(const std::string& line) {
  const std::vector<std::string> parts =
      SplitCommandLine(line, [this](const std::string& token) { return FindResourceFile(token); });
  // A blank line starts nothing and shows no message.
  if (parts.empty()) return;
  // The arguments arrive as split, each one whole: quotes inside one are the program's to see.
  std::vector<std::string> arguments;
  for (auto part = parts.begin() + 1; part != parts.end(); ++part) arguments.push_back(text::ansiToUtf8(*part));
  const int result = shellOpen(text::ansiToUtf8(parts[0]), arguments, "");
  // The message box has no owner and names the service's number and the line as JoinCommandLine
  // re-quotes it.
  if (result < 32) {
    errorBox(0, fillMessage(tool_link_messages::kLinkUnavailable, {std::to_string(result), JoinCommandLine(parts)}));
  }
}

std::string TToolKitLink::FindResourceFile(const std::string& name) {
  if (name.empty()) return {};
  Bstr found;
  checkStatus(findFile_->List(Bstr(text::fromAnsi(name)).get(), static_cast<EFindFlags>(ffExists | ffLatest),
                              found.put()));
  std::string path = ansiOf(found.get());
  // Only the part before the first '|' of the finder's answer is used.
  path = path.substr(0, path.find('|'));
  if (!path.empty()) return path;
  // Without loaded settings there is nothing else to search.
  if (!settings_) return {};
  const auto& files = settings_->Files();
  // Tries the folder of each loaded settings file, last first: with files C:\a\x.ini and
  // D:\b\y.ini, "Help.chm" is tried as D:\b\Help.chm, then C:\a\Help.chm.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    const std::size_t slash = it->find_last_of("/\\");
    // A settings file without a folder leaves the bare name, which is checked against the current
    // folder.
    const std::string candidate = (slash == std::string::npos ? std::string() : it->substr(0, slash + 1)) + name;
    if (exists(candidate)) return candidate;
  }
  return {};
}

void registerToolLink(frame::TComServer& server) {
  // Registered for many instances under the single-threaded model.
  frame::TComObjectFactory::registerClass(server, TToolKitLink::classInfo("TToolKitLink", CLSID_ToolLink),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Single);
}

}  // namespace pendrel::links
