#include "links/tovrin_link_object.h"

#include "dialogs/dialog_layer.h"
#include "links/browsers.h"
#include "links/tovrin_link.h"
#include "links/tovrin_request.h"
#include "pendrel/text.h"

namespace pendrel::links {
namespace {

using frame::outRef;
using frame::setOut;
using text::ansiOf;

VARIANT_BOOL boolean(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

Request requestOf(BSTR source, BSTR version, BSTR code, BSTR data) {
  return {ansiOf(source), ansiOf(version), ansiOf(code), ansiOf(data)};
}

}  // namespace

void TLink::Initialize() { Providers(); }

HRESULT TLink::get_IsCustomisable(VARIANT_BOOL* Value) {
  return guard([&] { outRef(Value) = boolean(Providers().Count() > 1); });
}

HRESULT TLink::get_IsOK(VARIANT_BOOL* Value) {
  return guard([&] { outRef(Value) = boolean(Providers().Count() > 0); });
}

HRESULT TLink::get_ProviderCount(int32_t* Value) {
  return guard([&] { outRef(Value) = Providers().Count(); });
}

HRESULT TLink::get_ProviderID(int32_t Index, BSTR* Value) {
  return guard([&] {
    const TBrowser* b = Providers().Browser(Index);
    setOut(Value, b ? b->ID : std::string());
  });
}

HRESULT TLink::get_ProviderTitle(int32_t Index, BSTR* Value) {
  return guard([&] {
    const TBrowser* b = Providers().Browser(Index);
    setOut(Value, b ? b->Title : std::string());
  });
}

HRESULT TLink::get_ProviderActive(BSTR* Value) {
  return guard([&] { setOut(Value, ProviderActive(Providers())); });
}

HRESULT TLink::put_ProviderActive(BSTR Value) {
  return guard([&] { SetProviderActive(Providers(), ansiOf(Value)); });
}

// The owner window has no part on Linux: the desktop's browser shows the page in its own window.
HRESULT TLink::Action(int32_t, BSTR Source, BSTR Version, ETovrinAction Action, BSTR Code, BSTR Data) {
  return guard([&] { OpenAction(Providers(), requestOf(Source, Version, Code, Data), Action); });
}

HRESULT TLink::Data(BSTR Source, BSTR Version, ETovrinData Action, BSTR Code, BSTR Data, BSTR* Value) {
  return guard([&] {
    outRef(Value);  // checked before the request goes out
    setOut(Value, FetchData(Providers(), requestOf(Source, Version, Code, Data), Action));
  });
}

HRESULT TLink::CustomiseDialog(int32_t ParentWindowHandle) {
  return guard([&] {
    std::string error;
    if (!dialogs::dialogLibrary().tovrinOptions(static_cast<uint32_t>(ParentWindowHandle), this, &error))
      throw Error(text::utf8ToAnsi(error));
  });
}

HRESULT TLink::get_ProviderCustom(BSTR* Value) {
  return guard([&] { setOut(Value, ProviderCustom(Providers())); });
}

HRESULT TLink::put_ProviderCustom(BSTR Value) {
  return guard([&] { SetProviderCustom(Providers(), ansiOf(Value)); });
}

HRESULT TLink::ActionToString(ETovrinAction Action, BSTR* Value) {
  return guard([&] { setOut(Value, actionToString(Action)); });
}

HRESULT TLink::StringToAction(BSTR Text, ETovrinAction* Value) {
  return guard([&] { outRef(Value) = static_cast<ETovrinAction>(stringToAction(ansiOf(Text))); });
}

HRESULT TLink::GetUrl(BSTR Source, BSTR Version, ETovrinAction Action, BSTR Code, BSTR Data, BSTR* Value) {
  return guard([&] { setOut(Value, links::GetUrl(Providers(), requestOf(Source, Version, Code, Data), Action)); });
}

void registerTovrinLink(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TLink::classInfo("TLink", CLSID_TovrinLink),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::links
