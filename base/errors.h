// Failures inside the library are exceptions; the method guard (com_object.h) turns them into a
// status and the thread's error record at the interface.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "pendrel/com.h"

namespace pendrel {

// The library's ordinary error: a message in working text (Windows-1252), help context 0.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, DWORD helpContext = 0)
      : std::runtime_error(message), helpContext_(helpContext) {}
  DWORD helpContext() const { return helpContext_; }

 private:
  DWORD helpContext_;
};

// An error that carries a failing status of its own: raised because a call to another object or
// to the platform failed. It leaves the published method with that status.
class ComError : public Error {
 public:
  ComError(HRESULT status, const std::string& message, std::string source = {}, std::string helpFile = {},
           DWORD helpContext = 0)
      : Error(message, helpContext), status_(status), source_(std::move(source)), helpFile_(std::move(helpFile)) {}
  HRESULT status() const { return status_; }
  const std::string& source() const { return source_; }
  const std::string& helpFile() const { return helpFile_; }

 private:
  HRESULT status_;
  std::string source_, helpFile_;
};

// Raises a ComError for a failing status returned by another object's method, with that
// object's error record (trailing punctuation trimmed), or the system's text for the status.
// Does nothing for a success status.
void checkStatus(HRESULT hr);

// The system's text for a status, or "OLE error %.8x" when it has none.
std::string statusText(HRESULT hr);

// The symbolic name of a status with its number ("E_POINTER (0x80004003)"), or the number alone.
std::string statusName(HRESULT hr);

// The five fields of an error record, as the record holds them.
struct ErrorRecord {
  GUID guid{};
  std::u16string description, source, helpFile;
  DWORD helpContext = 0;
};

// Takes the thread's current error record, if there is one. Reading a record clears it; with
// `keep` it is put back, so it stays the thread's current record.
std::optional<ErrorRecord> takeErrorRecord(bool keep = false);

}  // namespace pendrel
