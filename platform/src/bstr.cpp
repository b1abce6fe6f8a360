// BSTR storage: a 4-byte byte count, the characters, two NUL bytes. The count sits directly
// before the address handed out, as hosts of the original platform expect.
#include <cstdlib>
#include <cstring>

#include "pendrel/com.h"
#include "pendrel/fault_injection.h"

namespace {

BSTR allocBytes(const void* data, std::size_t bytes) {
  if (bytes > 0x7FFFFFF0u || !pendrel::detail::allocationAllowed()) return nullptr;
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  uint32_t n = static_cast<uint32_t>(bytes);
  std::memcpy(block, &n, sizeof n);
  char* chars = block + sizeof n;
  if (data)
    std::memcpy(chars, data, bytes);
  else
    std::memset(chars, 0, bytes);
  std::memset(chars + bytes, 0, sizeof(OLECHAR) + 1);  // terminator, also for odd byte lengths
  return reinterpret_cast<BSTR>(chars);
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  std::size_t n = 0;
  while (psz[n]) ++n;
  return allocBytes(psz, n * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  return allocBytes(pch, std::size_t(cch) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return allocBytes(psz, len); }

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<char*>(bstr) - sizeof(uint32_t));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t n;
  std::memcpy(&n, reinterpret_cast<char*>(bstr) - sizeof n, sizeof n);
  return n;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

}  // extern "C"
