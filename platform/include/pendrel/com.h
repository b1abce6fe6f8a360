// The binary interface shared by hosts and component modules: the automation types with the
// platform's names, type codes and field layouts, the base interfaces, and the runtime services
// (strings, variants, arrays, error information, object creation) exported by libpendrel-runtime.
//
// Interfaces are abstract classes without virtual destructors, so slot N of a vtable is the Nth
// virtual function, as hosts written for the original platform expect.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(PENDREL_RUNTIME_BUILD)
// Only the runtime's own build marks these declarations for export. For hosts and modules the
// macro expands to nothing, and they stay plain declarations.
#define PENDREL_API __attribute__((visibility("default")))
#else
#define PENDREL_API
#endif
#define STDMETHODCALLTYPE
// Functions declared with STDAPI get C linkage, so their names are not mangled, and they return an
// HRESULT.
#define STDAPI extern "C" PENDREL_API HRESULT

// ---- Scalar types -------------------------------------------------------------------------
using HRESULT = int32_t;
using SCODE = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;
using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = DISPID;
using HREFTYPE = uint32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A counted UTF-16 string: a 4-byte byte length stands before the first character, a NUL after
// the last. A null BSTR is the empty text.
using BSTR = OLECHAR*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// Truth is -1 here, with all sixteen bits set, but BOOL truth is 1. A true boolVal compared with
// TRUE therefore tests unequal, so test against VARIANT_FALSE or VARIANT_TRUE.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Wrapping currency in its own struct makes it a type distinct from LONGLONG, though both take the
// same eight bytes in the VARIANT union.
struct CY {
  int64_t int64;
};

// ---- Status codes ------------------------------------------------------------------------
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Reinterprets the 32-bit pattern as signed, so any code with the top bit set becomes negative and
// FAILED. For example, 0x80004005u becomes -2147467259.
constexpr HRESULT MAKE_HRESULT_FROM(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// S_FALSE is a success code and SUCCEEDED holds for it, so a caller that must tell it from S_OK
// has to compare exactly.
constexpr HRESULT S_FALSE = 1;
// Every code from here to the end of the list has its top bit set, so FAILED is true for each of
// them.
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_FROM(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_FROM(0x80004002u);
constexpr HRESULT E_POINTER = MAKE_HRESULT_FROM(0x80004003u);
constexpr HRESULT E_ABORT = MAKE_HRESULT_FROM(0x80004004u);
constexpr HRESULT E_FAIL = MAKE_HRESULT_FROM(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_FROM(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_FROM(0x80070005u);
constexpr HRESULT E_HANDLE = MAKE_HRESULT_FROM(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_FROM(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_FROM(0x80070057u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MAKE_HRESULT_FROM(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MAKE_HRESULT_FROM(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MAKE_HRESULT_FROM(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MAKE_HRESULT_FROM(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MAKE_HRESULT_FROM(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MAKE_HRESULT_FROM(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MAKE_HRESULT_FROM(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MAKE_HRESULT_FROM(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MAKE_HRESULT_FROM(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MAKE_HRESULT_FROM(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MAKE_HRESULT_FROM(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MAKE_HRESULT_FROM(0x8002000Fu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MAKE_HRESULT_FROM(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MAKE_HRESULT_FROM(0x8002801Du);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MAKE_HRESULT_FROM(0x80029C4Au);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_FROM(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MAKE_HRESULT_FROM(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_FROM(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = MAKE_HRESULT_FROM(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MAKE_HRESULT_FROM(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MAKE_HRESULT_FROM(0x800401F9u);
constexpr HRESULT SELFREG_E_CLASS = MAKE_HRESULT_FROM(0x80040201u);

// ---- GUIDs --------------------------------------------------------------------------------
struct GUID {
  // Sixteen bytes in four fields (4 + 2 + 2 + 8), with no padding between them.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

// Compares field by field instead of as raw memory, which keeps the operator constexpr so constant
// identifiers can be matched at compile time.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib{0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo{0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IProvideClassInfo{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPictureDisp{0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
inline constexpr GUID LIBID_stdole{0x00020430, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- Variants and safe arrays --------------------------------------------------------------
enum VARENUM : VARTYPE {
  // The codes are part of the binary interface and must keep these values. 15 and 32 to 35 have no
  // name here.
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
  VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
  VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21,
  VT_INT = 22, VT_UINT = 23, VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27,
  VT_CARRAY = 28, VT_USERDEFINED = 29, VT_LPSTR = 30, VT_LPWSTR = 31, VT_RECORD = 36,
  VT_INT_PTR = 37, VT_UINT_PTR = 38,
  // VT_ARRAY and VT_BYREF are flag bits combined with a base code, and VT_TYPEMASK takes the base
  // back out. VT_ARRAY | VT_VARIANT is 0x200C, and 0x200C & VT_TYPEMASK is 12, VT_VARIANT.
  VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0x0FFF
};

// Declared ahead so that the VARIANT union can hold pointers to these types.
struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

// vt alone names which union member is live. Reading any other member reinterprets the same bytes.
struct VARIANT {
  VARTYPE vt;
  // The three reserved words pad the header to eight bytes, so the union starts at offset 8.
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // The pointer members are used when vt carries VT_BYREF. They point at storage that the
    // variant itself does not own.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    // For VT_BYREF | VT_VARIANT the value lives in another VARIANT. arrayElements in com_util.h
    // follows such chains until it reaches one that is not a reference.
    VARIANT* pvarVal;
    void* byref;
    char cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    // The widest member, two pointers or sixteen bytes, and so the one that sets the union's size.
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  };
};
using VARIANTARG = VARIANT;
// 8 bytes of header plus the 16-byte union. Adding a wider member to the union makes this fail at
// compile time.
static_assert(sizeof(VARIANT) == 24, "VARIANT keeps the platform's 64-bit layout");

// A dimension given as a count and a lower bound, with upper bound lLbound + cElements - 1. A
// bound of 1 with 3 elements gives indices 1 to 3; a count of 0 puts the upper bound below the
// lower one.
struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// rgsabound is declared with one entry, but an array with several dimensions carries cDims entries
// after the header. cLocks counts SafeArrayAccessData calls not yet matched by
// SafeArrayUnaccessData.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

// Bits of fFeatures that say what the elements hold, so destroying or copying the array also frees
// texts, releases interfaces or clears variants. FADF_HAVEVARTYPE marks an array whose element
// type SafeArrayGetVartype can report.
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// ---- Dispatch ----------------------------------------------------------------------------
struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  // The ids of the named arguments, matching the first cNamedArgs entries of rgvarg. A property
  // put passes DISPID_PROPERTYPUT here for the value being assigned.
  DISPID* rgdispidNamedArgs;
  // cArgs counts all arguments, named ones included. For f(a, b, c), cArgs is 3, rgvarg[0] is c
  // and rgvarg[2] is a.
  UINT cArgs;
  UINT cNamedArgs;
};

// Filled in when Invoke returns DISP_E_EXCEPTION. Either wCode or scode carries the error, not
// both. When pfnDeferredFillIn is set, it fills the text fields later. The caller frees the three
// BSTRs.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// These are bits, not a single choice. A caller may pass DISPATCH_METHOD | DISPATCH_PROPERTYGET
// when it cannot tell a method from a property read.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_USER_DEFAULT = 0x400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

// ---- Type descriptions -------------------------------------------------------------------
enum TYPEKIND : int32_t {
  // Values follow declaration order from 0, so TKIND_COCLASS is 5 and TKIND_MAX, which is 8,
  // counts the kinds.
  TKIND_ENUM = 0, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS,
  TKIND_ALIAS, TKIND_UNION, TKIND_MAX
};
enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
// Uses the same bit values as the DISPATCH_ flags above, so a wFlags bit matches its INVOKEKIND.
// For example, DISPATCH_PROPERTYPUT and INVOKE_PROPERTYPUT are both 4.
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8
};
enum CALLCONV : int32_t { CC_FASTCALL = 0, CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH };

// Bits combined in TYPEATTR::wTypeFlags.
constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// Bits of PARAMDESC::wParamFlags. PARAMFLAG_FRETVAL marks the out parameter that a dispatch caller
// sees as the return value.
constexpr USHORT PARAMFLAG_NONE = 0;
constexpr USHORT PARAMFLAG_FIN = 0x1;
constexpr USHORT PARAMFLAG_FOUT = 0x2;
constexpr USHORT PARAMFLAG_FRETVAL = 0x8;

// Bits reported by ITypeInfo::GetImplTypeFlags for each interface that a coclass lists.
constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr int32_t IMPLTYPEFLAG_FSOURCE = 0x2;

struct TYPEDESC;
struct ARRAYDESC;
// vt picks the union member. VT_PTR and VT_SAFEARRAY point at the element's description, so a
// LONG* is VT_PTR over VT_I4. VT_CARRAY uses lpadesc, and VT_USERDEFINED gives a handle that
// GetRefTypeInfo turns into a type.
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;     // VT_PTR, VT_SAFEARRAY
    ARRAYDESC* lpadesc;    // VT_CARRAY
    HREFTYPE hreftype;     // VT_USERDEFINED
  };
  VARTYPE vt;
};

struct IDLDESC {
  uintptr_t dwReserved;
  USHORT wIDLFlags;
};

struct PARAMDESC {
  void* pparamdescex;
  USHORT wParamFlags;
};

// idldesc applies to a return type or field and paramdesc to a parameter; the two share the same
// storage.
struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};

// Counts and sizes of a type, obtained from GetTypeAttr and handed back through ReleaseTypeAttr.
// cbSizeVft is the vtable size in bytes: IDispatch's seven slots give 56 with this layout's
// eight-byte pointers.
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};

// lprgelemdescParam has cParams entries, and elemdescFunc describes the return type.
struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // Slot N sits at N times the pointer size. IDispatch::Invoke, the seventh virtual and so slot 6,
  // has oVft 48.
  SHORT oVft;  // byte offset of the slot in the vtable
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    // For a per-instance variable this is the field's offset. For VAR_CONST the union holds
    // lpvarValue instead, pointing at the constant's value.
    ULONG oInst;
    VARIANT* lpvarValue;
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

// ---- Base interfaces -----------------------------------------------------------------------
struct IUnknown {
  // Slots 0 to 2 of every vtable. AddRef and Release return the new count, and com_util.h's
  // Implements deletes the object when Release brings it to zero.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct ITypeInfo;
struct ITypeLib;

struct ITypeComp : IUnknown {};

struct IDispatch : IUnknown {
  // Slots 3 to 6, after IUnknown's. GetIDsOfNames turns names into DISPIDs, and Invoke then takes
  // those DISPIDs.
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                  LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

struct IClassFactory : IUnknown {
  // A non-null pUnkOuter asks for aggregation, which an object without support for it refuses with
  // CLASS_E_NOAGGREGATION.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

// The read side of a thread's error information, taken with GetErrorInfo. ICreateErrorInfo below
// is the write side.
struct IErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;
};

// Filled in after CreateErrorInfo. The same object, queried for IErrorInfo, is what SetErrorInfo
// takes.
struct ICreateErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  // S_OK says the object sets error information for failures through riid, so a caller may then
  // ask GetErrorInfo.
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

struct IProvideClassInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) = 0;
};

// The picture interface of the standard library: a dispatch interface without members of its
// own in this library's use.
struct IPictureDisp : IDispatch {};

// Descriptors from GetTypeAttr, GetFuncDesc and GetVarDesc stay owned by the type information.
// They go back through the three Release methods at the end rather than being freed by the caller.
struct ITypeInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                             UINT* pcNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                                  MEMBERID* pMemId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                                     BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                     BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                                BSTR* pBstrName, WORD* pwOrdinal) = 0;
  // Resolves an HREFTYPE taken from a VT_USERDEFINED TYPEDESC or from GetRefTypeOfImplType.
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

struct ITypeLib : IUnknown {
  // Returns the count directly rather than through an out parameter, unlike
  // IDispatch::GetTypeInfoCount.
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                                             MEMBERID* rgMemId, USHORT* pcFound) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};

// ---- Runtime services (libpendrel-runtime) -------------------------------------------------
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// Several context bits together; bit 0x1, CLSCTX_INPROC_SERVER, is among them.
constexpr DWORD CLSCTX_ALL = 0x17;

extern "C" {
// Text conversion of GUIDs: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (39 characters with NUL).
PENDREL_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
PENDREL_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
PENDREL_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid);

PENDREL_API BSTR SysAllocString(const OLECHAR* psz);
PENDREL_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
PENDREL_API BSTR SysAllocStringByteLen(const char* psz, UINT len);
PENDREL_API void SysFreeString(BSTR bstr);
// SysStringLen counts characters and SysStringByteLen counts bytes. A BSTR holding "abc" has 6 in
// its length prefix, and SysStringLen gives 3.
PENDREL_API UINT SysStringLen(BSTR bstr);
PENDREL_API UINT SysStringByteLen(BSTR bstr);

// VariantInit sets VT_EMPTY without freeing anything. VariantClear frees what vt says the variant
// owns and then empties it, so a VARIANT must be initialised before its first clear or copy.
PENDREL_API void VariantInit(VARIANTARG* pvarg);
PENDREL_API HRESULT VariantClear(VARIANTARG* pvarg);
// VariantCopy makes its own copy of texts and arrays and adds a reference to interfaces.
// VariantCopyInd also follows VT_BYREF and copies the value pointed at.
PENDREL_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
PENDREL_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
PENDREL_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                      VARTYPE vt);

// A one-dimensional array of cElements elements whose first index is lLbound.
PENDREL_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
PENDREL_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
PENDREL_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
PENDREL_API UINT SafeArrayGetDim(SAFEARRAY* psa);
PENDREL_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
PENDREL_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1, which is how arrayElements in com_util.h passes it.
PENDREL_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
PENDREL_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Each AccessData adds a lock that a matching UnaccessData must remove. A locked array cannot be
// destroyed.
PENDREL_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
PENDREL_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices holds one index per dimension. GetElement copies the element out, so a BSTR or
// interface element arrives as the caller's own copy or reference, which the caller then frees or
// releases.
PENDREL_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
PENDREL_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);

// The calling thread's current error information.
PENDREL_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// A null perrinfo clears the calling thread's error information. GetErrorInfo hands the current
// one over and leaves none behind.
PENDREL_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
PENDREL_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Object creation through the registry: HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 names the
// module, which is loaded once per process.
PENDREL_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// The returned text is allocated with CoTaskMemAlloc, and the caller frees it with CoTaskMemFree.
PENDREL_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
PENDREL_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                     void** ppv);
// Gets the class factory the way CoGetClassObject does, then asks it for one instance.
PENDREL_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                     void** ppv);
// Unloads the loaded modules that are idle: no call into them under way through the runtime,
// and DllCanUnloadNow answering S_OK now and at an earlier call at least `dwUnloadDelay`
// milliseconds ago, with no call started in between. The plain form waits one second.
PENDREL_API void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);
PENDREL_API void CoFreeUnusedLibraries();
PENDREL_API void* CoTaskMemAlloc(size_t cb);
PENDREL_API void CoTaskMemFree(void* pv);

// Type libraries: a module hands out its own library through DllGetClassObject with the
// library's identifier and IID_ITypeLib; the registry maps identifiers to modules.
PENDREL_API HRESULT LoadTypeLibFromModule(const char* modulePath, REFGUID libid, ITypeLib** pptlib);
// Looks up the library in the registry by identifier and version.
PENDREL_API HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                   ITypeLib** pptlib);
// Records the library in the registry so that LoadRegTypeLib can find it.
PENDREL_API HRESULT RegisterTypeLib(ITypeLib* ptlib, const char* fullPath, const char* helpDir);
PENDREL_API HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                      SYSKIND syskind);
}

// Signatures of the module entry points.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
