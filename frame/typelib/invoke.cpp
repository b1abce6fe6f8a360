/*
 * Carries out one late-bound call. Each DISPPARAMS argument is matched to a parameter and
 * converted into a VARIANT the member's thunk reads. The converted values are held in an Arguments
 * block that frees them on every exit path. After a successful call, out values are moved into the
 * caller's references and the retval into the result. On failure, the thread's error record is
 * copied into EXCEPINFO. A conversion failure reports the rgvarg index of the bad argument through
 * argErr.
 */
#include "frame/typelib/invoke.h"

#include <cstring>
#include <vector>

#include "base/errors.h"
#include "pendrel/com_util.h"

namespace pendrel::frame::typelib {
namespace {

bool isOut(const ParamInfo& p) { return p.flags & PARAMFLAG_FOUT; }
bool isRetval(const ParamInfo& p) { return p.flags & PARAMFLAG_FRETVAL; }

// Prepared arguments: one VARIANT per parameter, plus what they borrow.
struct Arguments {
  // guids and interfaces run parallel to values, so parameter i can point its VARIANT into slot i
  // of either without any reallocation.
  explicit Arguments(std::size_t n) : values(n), guids(n), interfaces(n) {
    for (auto& v : values) VariantInit(&v);
  }
  ~Arguments() {
    for (auto& v : values) VariantClear(&v);
    for (IUnknown* u : interfaces)
      if (u) u->Release();
  }
  std::vector<VARIANT> values;
  std::vector<GUID> guids;
  std::vector<IUnknown*> interfaces;  // in-parameter interfaces, held for the call
};

// Follows chains of VARIANT references to the innermost one; a null pointer stays null.
VARIANT* derefVariant(VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  return v;
}

// The "parameter not given" marker a caller passes for an argument it leaves out.
bool isMissingMarker(VARIANT* v) {
  v = derefVariant(v);
  return v && v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND;
}

// Failures fold into DISP_E_TYPEMISMATCH except out-of-memory and, for plain types, overflow, so a
// caller can tell a bad type from a value out of range.
HRESULT convertIn(const ParamInfo& p, VARIANT* src, Arguments& args, std::size_t i) {
  VARIANT& dst = args.values[i];
  src = derefVariant(src);
  if (!src) return DISP_E_TYPEMISMATCH;
  switch (p.argVt) {
    case VT_VARIANT: {
      HRESULT hr = VariantCopyInd(&dst, src);
      return hr == E_INVALIDARG || hr == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : hr;
    }
    case VT_RECORD: {  // a GUID, given as its braced text
      Variant text;
      if (HRESULT hr = VariantChangeType(&text, src, 0, VT_BSTR); FAILED(hr))
        return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
      // A null BSTR counts as no GUID text and is refused, as is text that does not parse.
      if (FAILED(CLSIDFromString(text.bstrVal ? text.bstrVal : u"", &args.guids[i])) || !text.bstrVal)
        return DISP_E_TYPEMISMATCH;
      dst.vt = VT_RECORD;
      dst.byref = &args.guids[i];
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      Variant object;
      if (FAILED(VariantChangeType(&object, src, 0, VT_UNKNOWN))) return DISP_E_TYPEMISMATCH;
      if (object.punkVal) {
        void* asked = nullptr;
        // Asks for the parameter's own interface when the table gives one, otherwise IUnknown; a
        // null object passes through as a null pointer.
        if (FAILED(object.punkVal->QueryInterface(p.iid ? *p.iid : IID_IUnknown, &asked))) return DISP_E_TYPEMISMATCH;
        args.interfaces[i] = static_cast<IUnknown*>(asked);
      }
      dst.vt = VT_EMPTY;  // the thunk reads byref; the reference is released with `interfaces`
      dst.byref = args.interfaces[i];
      return S_OK;
    }
    default: {
      HRESULT hr = VariantChangeType(&dst, src, 0, p.argVt);
      if (FAILED(hr)) return hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
      return S_OK;
    }
  }
}

// An out parameter's target must be a reference to a VARIANT or to the parameter's own type.
bool acceptsOut(const ParamInfo& p, const VARIANT* target) {
  // Example: a VT_I4 parameter accepts VT_BYREF|VT_I4 or VT_BYREF|VT_VARIANT but not
  // VT_BYREF|VT_I2, and an interface parameter takes a reference of either interface kind.
  if (!target || !(target->vt & VT_BYREF) || !target->byref) return false;
  VARTYPE base = target->vt & ~VT_BYREF;
  if (base == VT_VARIANT) return true;
  if (p.argVt == VT_VARIANT) return false;
  if (p.argVt == VT_UNKNOWN || p.argVt == VT_DISPATCH) return base == VT_UNKNOWN || base == VT_DISPATCH;
  return base == p.argVt;
}

void prepareOut(const ParamInfo& p, VARIANT& v) {
  VariantInit(&v);
  if (p.argVt != VT_VARIANT) v.vt = p.argVt;  // the thunk writes the payload; the tag is ours
}

// Moves an out value into the caller's reference.
void storeOut(VARIANT& value, VARIANT* target) {
  VARTYPE base = target->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // The old content of each target, VARIANT or typed, is cleared, freed or released before the
    // new value takes its place.
    VariantClear(target->pvarVal);
    *target->pvarVal = value;
  } else {
    switch (value.vt) {
      case VT_BSTR: SysFreeString(*target->pbstrVal); *target->pbstrVal = value.bstrVal; break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (*target->ppunkVal) (*target->ppunkVal)->Release();
        *target->ppunkVal = value.punkVal;
        break;
      case VT_I2: case VT_BOOL: *target->piVal = value.iVal; break;
      case VT_I4: *target->plVal = value.lVal; break;
      case VT_R8: *target->pdblVal = value.dblVal; break;
      default: std::memcpy(target->byref, &value.llVal, sizeof value.llVal); break;
    }
  }
  // Resetting the source hands ownership to the caller, so the Arguments destructor does not free
  // what was moved.
  VariantInit(&value);
}

void fillException(HRESULT hr, EXCEPINFO* excep) {
  std::memset(excep, 0, sizeof *excep);
  excep->scode = hr;
  auto record = takeErrorRecord(/*keep=*/true);  // the record stays the thread's current one
  if (!record) return;
  excep->bstrSource = Bstr(record->source).detach();
  excep->bstrDescription = Bstr(record->description).detach();
  excep->bstrHelpFile = Bstr(record->helpFile).detach();
  excep->dwHelpContext = record->helpContext;
}

}  // namespace

HRESULT invokeMember(const FuncInfo& f, void* self, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excep, UINT* argErr) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  // A null rgvarg is allowed only with no arguments, and named arguments must be no more than all
  // arguments and come with their identifiers.
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs)) return E_INVALIDARG;

  const auto count = static_cast<std::size_t>(f.paramCount);
  std::size_t visible = count;
  // A trailing retval parameter receives the result and is never passed by the caller, so it is
  // not counted.
  if (count && isRetval(f.params[count - 1])) --visible;
  if (params->cArgs != visible) return DISP_E_BADPARAMCOUNT;

  // Which argument (index into rgvarg) feeds each parameter.
  std::vector<int> source(count, -1);
  const bool put = f.invkind == INVOKE_PROPERTYPUT;
  for (UINT n = 0; n < params->cNamedArgs; ++n) {
    DISPID id = params->rgdispidNamedArgs[n];
    std::size_t target;
    // Named arguments occupy rgvarg[0..cNamedArgs-1]. The put value may be named only as
    // DISPID_PROPERTYPUT. Naming it by its position, giving an id out of range, or naming a
    // parameter twice is refused, with argErr set to that named argument.
    if (id == DISPID_PROPERTYPUT && put) target = visible - 1;
    else if (id >= 0 && static_cast<std::size_t>(id) < visible && !(put && static_cast<std::size_t>(id) == visible - 1)) target = static_cast<std::size_t>(id);
    else {
      if (argErr) *argErr = n;
      return DISP_E_PARAMNOTFOUND;
    }
    if (source[target] != -1) {
      if (argErr) *argErr = n;
      return DISP_E_PARAMNOTFOUND;
    }
    source[target] = static_cast<int>(n);
  }
  // A property put must carry its value as the named DISPID_PROPERTYPUT argument.
  if (put && (params->cNamedArgs == 0 || source[visible - 1] == -1)) return DISP_E_PARAMNOTOPTIONAL;
  UINT positional = params->cArgs - params->cNamedArgs;
  for (UINT k = 0; k < positional; ++k) {
    if (k >= visible || source[k] != -1) return DISP_E_BADPARAMCOUNT;
    // Positional arguments lie in reverse after the named ones. Example: cArgs 3 with one named
    // argument for parameter 2 gives source[2]=0, then source[0]=2 and source[1]=1.
    source[k] = static_cast<int>(params->cArgs - 1 - k);
  }

  // cArgs equals the visible count and every target is distinct, so every non-retval parameter has
  // a source by now.
  Arguments args(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ParamInfo& p = f.params[i];
    if (isOut(p)) {
      // Out parameters are not converted: the thunk fills the prepared VARIANT, and the caller's
      // reference is only checked here and written after success.
      prepareOut(p, args.values[i]);
      if (!isRetval(p) && !acceptsOut(p, &params->rgvarg[source[i]])) {
        if (argErr) *argErr = static_cast<UINT>(source[i]);
        return DISP_E_TYPEMISMATCH;
      }
      continue;
    }
    if (source[i] < 0) return DISP_E_PARAMNOTOPTIONAL;
    // Every parameter of this library is required, so a left-out one is refused here rather
    // than converted (the marker would otherwise arrive as the text "-2147352572").
    if (isMissingMarker(&params->rgvarg[source[i]])) {
      if (argErr) *argErr = static_cast<UINT>(source[i]);
      return DISP_E_PARAMNOTOPTIONAL;
    }
    HRESULT hr = convertIn(p, &params->rgvarg[source[i]], args, i);
    if (FAILED(hr)) {
      if (argErr) *argErr = static_cast<UINT>(source[i]);
      return hr;
    }
  }

  // Clearing the thread's error record first means fillException reports only a record the member
  // itself set.
  SetErrorInfo(0, nullptr);
  HRESULT hr = f.thunk(self, args.values.data());
  if (FAILED(hr)) {
    // Without an EXCEPINFO the member's own failure code is returned; on any failure, out
    // parameters and the result are left untouched.
    if (!excep) return hr;
    fillException(hr, excep);
    return DISP_E_EXCEPTION;
  }

  // Earlier content of result is overwritten, not cleared; a retval with no result buffer is freed
  // along with the arguments.
  if (result) VariantInit(result);
  for (std::size_t i = 0; i < count; ++i) {
    const ParamInfo& p = f.params[i];
    if (!isOut(p)) continue;
    if (isRetval(p)) {
      if (result) {
        *result = args.values[i];
        VariantInit(&args.values[i]);
      }
    } else {
      storeOut(args.values[i], &params->rgvarg[source[i]]);
    }
  }
  // A success code other than S_OK from the member is passed on unchanged.
  return hr;
}

}  // namespace pendrel::frame::typelib
