// One-dimensional safe arrays: the descriptor and the elements live in one block; elements of
// texts, variants and objects are owned by the array.
#include <cstdlib>
#include <cstring>

#include "pendrel/com.h"
#include "pendrel/fault_injection.h"

namespace {

// Implements one-dimensional safe arrays. SafeArrayCreateVector allocates a small block that
// stores the element type just ahead of the descriptor, plus a separate zeroed element buffer, and
// blockOf steps back from a descriptor pointer to recover that type. Copying, getting and putting
// all go through copyElement, which duplicates strings, adds references to objects and deep-copies
// variants, while clearElement releases them. SafeArrayAccessData and SafeArrayUnaccessData keep a
// lock count that SafeArrayDestroy checks before it clears every element and frees both
// allocations. The bound queries accept dimension 1 only.
struct ArrayBlock {
  VARTYPE vt;  // element type, kept ahead of the descriptor as the platform does
  SAFEARRAY sa;
};

// Any type not listed gives 0, which SafeArrayCreateVector treats as unsupported and refuses;
// strings and objects are pointer-sized because a slot holds only the pointer.
ULONG elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Valid only for descriptors made by SafeArrayCreateVector: it subtracts the offset of sa inside
// ArrayBlock to reach the stored vt.
ArrayBlock* blockOf(SAFEARRAY* psa) {
  return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(psa) - offsetof(ArrayBlock, sa));
}

// The offset is taken from the lower bound, e.g. lower bound 5, element size 8, index 7 gives byte
// offset 16; callers check the index with validIndex first.
void* elementAt(SAFEARRAY* psa, LONG index) {
  return static_cast<char*>(psa->pvData) + std::size_t(index - psa->rgsabound[0].lLbound) * psa->cbElements;
}

// Computed in 64 bits so an index far below the lower bound cannot wrap; with lower bound -2 and 3
// elements, only -2, -1 and 0 pass.
bool validIndex(SAFEARRAY* psa, const LONG* idx) {
  if (!idx) return false;
  int64_t rel = int64_t(*idx) - psa->rgsabound[0].lLbound;
  return rel >= 0 && rel < int64_t(psa->rgsabound[0].cElements);
}

// The slot is nulled after freeing so a later clear or copy into the same slot does not release it
// twice; number types need no cleanup.
void clearElement(VARTYPE vt, void* p) {
  switch (vt) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(p)); *static_cast<BSTR*>(p) = nullptr; break;
    case VT_UNKNOWN: case VT_DISPATCH:
      if (auto* u = *static_cast<IUnknown**>(p)) u->Release();
      *static_cast<IUnknown**>(p) = nullptr;
      break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(p)); break;
    default: break;
  }
}

// The new string or reference is taken before the old destination value is cleared, so a failed
// allocation leaves dest as it was and copying a slot onto itself keeps the value alive.
HRESULT copyElement(VARTYPE vt, void* dest, const void* src, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
      if (s && !copy) return E_OUTOFMEMORY;
      clearElement(vt, dest);
      *static_cast<BSTR*>(dest) = copy;
      return S_OK;
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      clearElement(vt, dest);
      *static_cast<IUnknown**>(dest) = u;
      return S_OK;
    }
    case VT_VARIANT: return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    default: std::memcpy(dest, src, size); return S_OK;
  }
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  ULONG size = elementSize(vt);
  // The limit keeps the buffer within 0x7FFFFFFF bytes, e.g. with 8-byte elements at most
  // 268435455 elements.
  if (size == 0 || cElements > 0x7FFFFFFFu / size || !pendrel::detail::allocationAllowed()) return nullptr;
  auto* block = static_cast<ArrayBlock*>(std::calloc(1, sizeof(ArrayBlock)));
  if (!block) return nullptr;
  // An empty array still gets a one-element buffer, so pvData is not null after creation.
  void* data = std::calloc(cElements ? cElements : 1, size);
  if (!data) {
    std::free(block);
    return nullptr;
  }
  block->vt = vt;
  SAFEARRAY& sa = block->sa;
  sa.cDims = 1;
  sa.fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : vt == VT_VARIANT ? FADF_VARIANT
                                     : vt == VT_UNKNOWN ? FADF_UNKNOWN : vt == VT_DISPATCH ? FADF_DISPATCH : 0);
  sa.cbElements = size;
  sa.pvData = data;
  sa.rgsabound[0].cElements = cElements;
  sa.rgsabound[0].lLbound = lLbound;
  if (vt == VT_VARIANT)
    for (ULONG i = 0; i < cElements; ++i) VariantInit(static_cast<VARIANT*>(data) + i);
  return &block->sa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // While SafeArrayAccessData locks are outstanding the array is left intact and the call fails.
  if (psa->cLocks) return MAKE_HRESULT_FROM(0x8002000Du);  // DISP_E_ARRAYISLOCKED
  ArrayBlock* block = blockOf(psa);
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
    clearElement(block->vt, static_cast<char*>(psa->pvData) + std::size_t(i) * psa->cbElements);
  std::free(psa->pvData);
  std::free(block);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = blockOf(psa)->vt;
  // The copy keeps the source's bounds and type; if an element fails, the partial copy is
  // destroyed, releasing what was already copied, and *out stays null.
  SAFEARRAY* copy = SafeArrayCreateVector(vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
  if (!copy) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    std::size_t off = std::size_t(i) * psa->cbElements;
    HRESULT hr = copyElement(vt, static_cast<char*>(copy->pvData) + off, static_cast<char*>(psa->pvData) + off, psa->cbElements);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = blockOf(psa)->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* pl) {
  if (!psa || !pl) return E_INVALIDARG;
  if (nDim != 1) return DISP_E_BADINDEX;
  *pl = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* pl) {
  if (!psa || !pl) return E_INVALIDARG;
  if (nDim != 1) return DISP_E_BADINDEX;
  *pl = static_cast<LONG>(int64_t(psa->rgsabound[0].lLbound) + psa->rgsabound[0].cElements - 1);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppv) {
  if (!psa || !ppv) return E_INVALIDARG;
  // Each call raises the count that SafeArrayDestroy checks and needs a matching
  // SafeArrayUnaccessData.
  ++psa->cLocks;
  *ppv = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* idx, void* pv) {
  if (!psa || !pv) return E_INVALIDARG;
  if (!validIndex(psa, idx)) return DISP_E_BADINDEX;
  VARTYPE vt = blockOf(psa)->vt;
  // The caller's buffer is reset first because copyElement clears its destination, and it must not
  // release whatever the buffer held before.
  if (vt == VT_VARIANT) VariantInit(static_cast<VARIANT*>(pv));
  else if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) *static_cast<void**>(pv) = nullptr;
  return copyElement(vt, pv, elementAt(psa, *idx), psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* idx, void* pv) {
  if (!psa) return E_INVALIDARG;
  if (!validIndex(psa, idx)) return DISP_E_BADINDEX;
  VARTYPE vt = blockOf(psa)->vt;
  // A BSTR element is given as the string itself, everything else by address.
  if (vt == VT_BSTR) return copyElement(vt, elementAt(psa, *idx), &pv, psa->cbElements);
  // Taking &pv presents the given pointer as a slot, so copyElement adds its own reference and a
  // null pointer stores null; other types need a non-null address.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return copyElement(vt, elementAt(psa, *idx), &pv, psa->cbElements);
  if (!pv) return E_INVALIDARG;
  return copyElement(vt, elementAt(psa, *idx), pv, psa->cbElements);
}

}  // extern "C"
