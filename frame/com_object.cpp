/*
 * Gives every published object its reference counting, interface lookup and error reporting, and
 * provides the out-parameter helpers. An object's count starts at 1 and construct drops it to 0.
 * The factory's first query then brings it to 1 for the caller, and each release that reaches 0
 * deletes the object. Inner gives an outer object a non-delegating IUnknown. SafeCallException
 * turns a caught exception into a status and publishes an error record under the factory's error
 * interface and ProgID.
 */
#include "frame/com_object_core.h"

#include <new>

#include "base/errors.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace pendrel::frame {

TComObject::TComObject(TComObjectFactory& factory, IUnknown* controller)
    : factory_(factory), controller_(controller) {
  // Inner forwards every call to owner, so owner must be set before innerUnknown can be used.
  inner_.owner = this;
  factory_.server().objectCreated();
}

TComObject::~TComObject() { factory_.server().objectDestroyed(); }

void TComObject::construct() {
  Initialize();
  // This undoes the 1 the count starts at. Initialize runs while the count is still 1, so a
  // reference it takes and drops goes 2 then 1 and never deletes the object.
  --refCount_;
}

HRESULT TComObject::ObjQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = findInterface(riid);
  if (!*ppv) return E_NOINTERFACE;
  // Counted through the interface itself: on an aggregated object that is the outer's count.
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

ULONG TComObject::ObjAddRef() { return static_cast<ULONG>(++refCount_); }

ULONG TComObject::ObjRelease() {
  LONG n = --refCount_;
  // n is a local copy, so returning it after the delete reads no member of the freed object.
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT TComObject::Inner::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown is answered here rather than through findInterface so the caller gets Inner itself,
  // whose count always stays on this object even when aggregated.
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(this);
    owner->ObjAddRef();
    return S_OK;
  }
  return owner->ObjQueryInterface(riid, ppv);
}

HRESULT TComObject::innerUnknown(void** ppv) { return inner_.QueryInterface(IID_IUnknown, ppv); }

HRESULT TComObject::SafeCallException(std::exception_ptr error) noexcept {
  // The status stays E_UNEXPECTED for every branch below that sets none, including Error.
  HRESULT status = E_UNEXPECTED;
  std::string description;  // working text
  std::string helpFile = factory_.server().helpFileName();
  DWORD helpContext = 0;
  try {
    std::rethrow_exception(error);
  } catch (const ComError& e) {
    // A failure passed on from another object keeps its status, text and help context; the
    // record is this server's, so its help file is the server's (empty), not the other's.
    status = e.status();
    description = e.what();
    helpContext = e.helpContext();
  } catch (const Error& e) {
    description = e.what();
    helpContext = e.helpContext();
  } catch (const std::bad_alloc&) {
    status = E_OUTOFMEMORY;
    description = "Out of memory";
  } catch (const registry::RegistryError& e) {
    description = text::utf8ToAnsi(e.what());
  } catch (const std::exception& e) {
    description = e.what();
  } catch (...) {
    description = "Unexpected failure";
  }
  publishErrorRecord(factory_.errorIid(), factory_.progId(), description, helpFile, helpContext);
  return status;
}

void publishErrorRecord(const GUID& iid, std::string_view source, std::string_view description,
                        std::string_view helpFile, DWORD helpContext) noexcept {
  try {
    ComPtr<ICreateErrorInfo> record;
    if (SUCCEEDED(CreateErrorInfo(record.put()))) {
      record->SetGUID(iid);
      std::u16string wideSource = text::fromAnsi(source);
      std::u16string message = text::fromAnsi(description);
      std::u16string help = text::fromAnsi(helpFile);
      record->SetSource(wideSource.data());
      record->SetDescription(message.data());
      record->SetHelpFile(help.data());
      record->SetHelpContext(helpContext);
      if (auto info = record.as<IErrorInfo>()) SetErrorInfo(0, info.get());
    }
  } catch (...) {
    // No memory even for the record: the status alone must do.
  }
}

void setOut(BSTR* out, std::string_view ansi) { setOutUtf16(out, text::fromAnsi(ansi)); }

void setOutUtf16(BSTR* out, std::u16string_view wide) {
  if (!out) throw ComError(E_POINTER, "Invalid pointer");
  BSTR b = text::allocBstr(wide);
  // A null result is accepted only for empty text; for any other text it is reported as out of
  // memory.
  if (!b && !wide.empty()) throw std::bad_alloc();
  *out = b;
}

}  // namespace pendrel::frame
