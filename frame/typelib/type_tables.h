// The shape of the generated type-library tables (see gen_typelib.py): plain constant data that
// the type descriptions and the dispatcher read. One entry per type, member and parameter.
#pragma once

#include "pendrel/com.h"

namespace pendrel::frame::typelib {

// Calls one member on an interface pointer with arguments already converted to the member's
// parameter types, in declaration order; out parameters are written into their VARIANTs.
using Thunk = HRESULT (*)(void* self, VARIANT* args);

// References to types outside this library (the standard library's) start here.
constexpr int32_t kExternalHref = 0x10000;

struct ParamInfo {
  const char16_t* name;
  VARTYPE storedVt;     // as the type description stores it: base type...
  int32_t href;         // ...the referenced type for VT_USERDEFINED, else -1...
  int16_t pointers;     // ...and the number of pointer levels around it
  USHORT flags;         // PARAMFLAG_*
  VARTYPE argVt;        // what the dispatcher converts an argument to (VT_RECORD: a GUID)
  const IID* iid;       // for interface parameters: the interface asked of the argument
};

struct FuncInfo {
  const char16_t* name;
  DISPID dispid;
  INVOKEKIND invkind;
  int16_t slot;
  const ParamInfo* params;
  int16_t paramCount;
  const char16_t* help;  // nullptr when the member has none
  VARTYPE returns;       // VT_HRESULT for dual interfaces
  Thunk thunk;           // nullptr for interfaces that are not dispatchable
};

struct ImplInfo {
  int32_t href;
  int32_t flags;  // IMPLTYPEFLAG_*
};

struct ConstInfo {
  const char16_t* name;
  int32_t value;
};

struct TypeData {
  const char16_t* name;
  GUID guid;
  TYPEKIND kind;
  WORD flags;  // TYPEFLAG_*
  const char16_t* help;
  const FuncInfo* funcs;
  uint16_t funcCount;
  const ImplInfo* impls;
  uint16_t implCount;
  const ConstInfo* consts;
  uint16_t constCount;
  int32_t baseHref;     // the interface it derives from, -1 for others
  uint16_t slotCount;   // vtable size in slots
};

struct LibData {
  const char16_t* name;
  GUID guid;
  WORD major;
  WORD minor;
  LCID lcid;
  SYSKIND syskind;
  const char16_t* help;
  const TypeData* types;
  uint16_t typeCount;
};

// The module's library, generated.
extern const LibData kLibrary;

}  // namespace pendrel::frame::typelib
