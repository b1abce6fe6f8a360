/*
 * Turns failing statuses into exceptions and readable text. A fixed table pairs known statuses
 * with a symbolic name and the system's text. findStatus searches it linearly, and statusText and
 * statusName format from it, falling back to hexadecimal. checkStatus reads the thread's error
 * record through takeErrorRecord, converts its fields to working text, trims the description and
 * raises a ComError carrying the original status.
 */
#include "base/errors.h"

#include <cstdio>

#include "pendrel/com_util.h"
#include "pendrel/text.h"

namespace pendrel {
namespace {

// Every status the library names, with its symbolic name and the system's text (empty where
// the system has none of its own).
struct KnownStatus {
  HRESULT hr;
  const char* name;
  const char* text;
};

// An empty text makes statusText fall back to the numeric form, while statusName still uses the
// symbolic name.
constexpr KnownStatus kKnownStatuses[] = {
    {S_OK, "S_OK", ""},
    {S_FALSE, "S_FALSE", ""},
    {E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure"},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory resources are available to complete this operation"},
    {E_INVALIDARG, "E_INVALIDARG", "The parameter is incorrect"},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported"},
    {E_POINTER, "E_POINTER", "Invalid pointer"},
    {E_ABORT, "E_ABORT", "Operation aborted"},
    {E_FAIL, "E_FAIL", "Unspecified error"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access is denied"},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE", ""},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "Member not found"},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", ""},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "Unknown name"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", ""},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "Out of present range"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX", ""},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "Invalid number of parameters"},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL", ""},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "Invalid class string"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", ""},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", ""},
    {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED", ""},
    {TYPE_E_CANTLOADLIBRARY, "TYPE_E_CANTLOADLIBRARY", ""},
};

const KnownStatus* findStatus(HRESULT hr) {
  for (const auto& s : kKnownStatuses)
    if (s.hr == hr) return &s;
  return nullptr;
}

}  // namespace

std::string statusText(HRESULT hr) {
  // A status that is in the table but has empty text falls through to the numeric form, as one
  // that is not in the table does.
  if (const auto* s = findStatus(hr); s && *s->text) return s->text;
  char buf[32];
  // "%.8x" gives lower-case hex padded to eight digits, whereas statusName writes upper case with
  // a "0x" prefix.
  std::snprintf(buf, sizeof buf, "OLE error %.8x", static_cast<unsigned>(hr));
  return buf;
}

std::string statusName(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  if (const auto* s = findStatus(hr)) return std::string(s->name) + " (" + hex + ")";
  return hex;
}

std::optional<ErrorRecord> takeErrorRecord(bool keep) {
  ComPtr<IErrorInfo> info;
  // Any result other than S_OK gives no record, S_FALSE included; so does a null pointer.
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return std::nullopt;
  ErrorRecord record;
  Bstr d, s, h;
  info->GetGUID(&record.guid);
  info->GetDescription(d.put());
  info->GetSource(s.put());
  info->GetHelpFile(h.put());
  info->GetHelpContext(&record.helpContext);
  record.description = d.view();
  record.source = s.view();
  record.helpFile = h.view();
  if (keep) SetErrorInfo(0, info.get());
  return record;
}

void checkStatus(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  std::string description, source, helpFile;
  DWORD context = 0;
  if (auto record = takeErrorRecord()) {
    description = text::toAnsi(record->description);
    source = text::toAnsi(record->source);
    helpFile = text::toAnsi(record->helpFile);
    context = record->helpContext;
  }
  // Trailing periods and any byte at or below space are trimmed, so "Type mismatch.\r\n" becomes
  // "Type mismatch". A description made only of such characters ends empty and takes statusText
  // instead.
  while (!description.empty() && (description.back() == '.' || static_cast<unsigned char>(description.back()) <= ' '))
    description.pop_back();
  if (description.empty()) description = statusText(hr);
  throw ComError(hr, description, source, helpFile, context);
}

}  // namespace pendrel
