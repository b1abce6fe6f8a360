/*
 * Turns statuses into text, and failed statuses into ComError exceptions that prefer the
 * description in the thread's error record.
 */
#include "frame/errors.h"

#include <cstdio>

#include "pendrel/com_util.h"
#include "pendrel/text.h"

namespace pendrel {

std::string statusText(HRESULT hr) {
  switch (hr) {
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_NOTIMPL: return "Not implemented";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation";
    case E_INVALIDARG: return "The parameter is incorrect";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_ABORT: return "Operation aborted";
    case E_FAIL: return "Unspecified error";
    case E_ACCESSDENIED: return "Access is denied";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
    case DISP_E_OVERFLOW: return "Out of present range";
    case CLASS_E_CLASSNOTAVAILABLE: return "ClassFactory cannot supply requested class";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_CLASSSTRING: return "Invalid class string";
    default: break;
  }
  char buf[32];
  // An unlisted status prints as eight lowercase hex digits: 0x800A01A8 gives "OLE error
  // 800a01a8", which fits the 32-byte buffer.
  std::snprintf(buf, sizeof buf, "OLE error %.8x", static_cast<unsigned>(hr));
  return buf;
}

void checkStatus(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  ComPtr<IErrorInfo> info;
  std::string description, source, helpFile;
  DWORD context = 0;
  // The record is read only when GetErrorInfo answers S_OK with an object. Otherwise all texts
  // stay empty and the context stays 0.
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    Bstr d, s, h;
    info->GetDescription(d.put());
    info->GetSource(s.put());
    info->GetHelpFile(h.put());
    info->GetHelpContext(&context);
    description = text::toAnsi(d.view());
    source = text::toAnsi(s.view());
    helpFile = text::toAnsi(h.view());
  }
  // Trailing full stops, spaces and control characters are stripped, so "Type mismatch." followed
  // by a line break becomes "Type mismatch".
  while (!description.empty() && (description.back() == '.' || static_cast<unsigned char>(description.back()) <= ' '))
    description.pop_back();
  // A record with no text, or one that was only stops and spaces, falls back to the fixed text for
  // the status.
  if (description.empty()) description = statusText(hr);
  throw ComError(hr, description, source, helpFile, context);
}

}  // namespace pendrel
