/*
 * Exposes the TovrinLink interface over the process-wide provider list. Each method converts its
 * BSTR arguments to ANSI working text and runs its body inside guard. It reads the list through
 * Providers().read or changes it through Providers().change. Addresses are worked out while the
 * list is held, but opening or fetching them happens after the lock is given up.
 */
#include "links/tovrin_link_object.h"

#include "gui/dialog_layer.h"
#include "links/browsers.h"
#include "links/tovrin_link.h"
#include "links/tovrin_request.h"
#include "pendrel/text.h"

namespace pendrel::links {
namespace {

using frame::outRef;
using frame::setOut;
using text::ansiOf;

// Maps a C++ bool onto the automation values VARIANT_TRUE and VARIANT_FALSE.
VARIANT_BOOL boolean(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// The four request texts are converted in the order Request declares them: source, version, code,
// data.
Request requestOf(BSTR source, BSTR version, BSTR code, BSTR data) {
  return {ansiOf(source), ansiOf(version), ansiOf(code), ansiOf(data)};
}

}  // namespace

// Touching the list here makes sure it exists before any property or method of this object reads
// it.
void TLink::Initialize() { Providers(); }

namespace {

// Each call takes the list's lock only for the count itself.
int providerCount() {
  return Providers().read([](const TBrowsers& b) { return b.Count(); });
}

}  // namespace

HRESULT TLink::get_IsCustomisable(VARIANT_BOOL* Value) {
  // This is true only with two or more providers, because with one there is nothing to choose
  // between.
  return guard([&] { outRef(Value) = boolean(providerCount() > 1); });
}

HRESULT TLink::get_IsOK(VARIANT_BOOL* Value) {
  // This is true when at least one provider is loaded.
  return guard([&] { outRef(Value) = boolean(providerCount() > 0); });
}

HRESULT TLink::get_ProviderCount(int32_t* Value) {
  return guard([&] { outRef(Value) = providerCount(); });
}

HRESULT TLink::get_ProviderID(int32_t Index, BSTR* Value) {
  return guard([&] {
    setOut(Value, Providers().read([&](const TBrowsers& list) {
      const TBrowser* b = list.Browser(Index);
      // An index outside the list gives an empty ID rather than an error.
      return b ? b->ID : std::string();
    }));
  });
}

HRESULT TLink::get_ProviderTitle(int32_t Index, BSTR* Value) {
  return guard([&] {
    setOut(Value, Providers().read([&](const TBrowsers& list) {
      const TBrowser* b = list.Browser(Index);
      // As with the ID, an index outside the list gives an empty title.
      return b ? b->Title : std::string();
    }));
  });
}

HRESULT TLink::get_ProviderActive(BSTR* Value) {
  return guard([&] { setOut(Value, Providers().read([](const TBrowsers& b) { return ProviderActive(b); })); });
}

HRESULT TLink::put_ProviderActive(BSTR Value) {
  return guard([&] {
    const std::string id = ansiOf(Value);
    // An ID that matches no provider leaves the active one unchanged.
    Providers().change([&](TBrowsers& b) { SetProviderActive(b, id); });
  });
}

// The owner window has no part on Linux: the desktop's browser shows the page in its own window.
HRESULT TLink::Action(int32_t, BSTR Source, BSTR Version, ETovrinAction Action, BSTR Code, BSTR Data) {
  return guard([&] {
    const Request r = requestOf(Source, Version, Code, Data);
    // The list is not held while the desktop opens the address.
    OpenAddress(Providers().read([&](const TBrowsers& b) { return links::GetUrl(b, r, Action); }));
  });
}

HRESULT TLink::Data(BSTR Source, BSTR Version, ETovrinData Action, BSTR Code, BSTR Data, BSTR* Value) {
  return guard([&] {
    outRef(Value);  // checked before the request goes out
    const Request r = requestOf(Source, Version, Code, Data);
    // Nor while the request is under way.
    setOut(Value, FetchAddress(Providers().read([&](const TBrowsers& b) { return DataUrl(b, r, Action); })));
  });
}

HRESULT TLink::CustomiseDialog(int32_t ParentWindowHandle) {
  return guard([&] {
    std::string error;
    // The window handle is passed on as an unsigned 32-bit value. A failed dialog's UTF-8 message
    // is turned into ANSI text and raised as an Error.
    if (!gui::dialogLibrary().tovrinOptions(static_cast<uint32_t>(ParentWindowHandle), this, &error))
      throw Error(text::utf8ToAnsi(error));
  });
}

HRESULT TLink::get_ProviderCustom(BSTR* Value) {
  return guard([&] { setOut(Value, Providers().read([](const TBrowsers& b) { return ProviderCustom(b); })); });
}

HRESULT TLink::put_ProviderCustom(BSTR Value) {
  return guard([&] {
    const std::string base = ansiOf(Value);
    // The base is stored with the custom template added to it. See SetProviderCustom.
    Providers().change([&](TBrowsers& b) { SetProviderCustom(b, base); });
  });
}

HRESULT TLink::ActionToString(ETovrinAction Action, BSTR* Value) {
  return guard([&] { setOut(Value, actionToString(Action)); });
}

HRESULT TLink::StringToAction(BSTR Text, ETovrinAction* Value) {
  // Text naming no action gives 0, matching on any case, so "search" gives 3.
  return guard([&] { outRef(Value) = static_cast<ETovrinAction>(stringToAction(ansiOf(Text))); });
}

HRESULT TLink::GetUrl(BSTR Source, BSTR Version, ETovrinAction Action, BSTR Code, BSTR Data, BSTR* Value) {
  return guard([&] {
    const Request r = requestOf(Source, Version, Code, Data);
    // This gives the same address Action would open, but only returns it. It is empty when there
    // is no active provider or the action is tvaNone.
    setOut(Value, Providers().read([&](const TBrowsers& b) { return links::GetUrl(b, r, Action); }));
  });
}

void registerTovrinLink(frame::TComServer& server) {
  // Each client creation makes its own TLink, and all of them share the one provider list.
  frame::TComObjectFactory::registerClass(server, TLink::classInfo("TLink", CLSID_TovrinLink),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::links
