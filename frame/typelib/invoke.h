// Late-bound invocation of one member: arguments matched to parameters (positional, named, the
// property-put value), converted to the parameter types, the member called through its slot,
// out parameters and the result handed back, and a failure turned into the exception record.
#pragma once

#include "frame/typelib/type_tables.h"

namespace pendrel::frame::typelib {

HRESULT invokeMember(const FuncInfo& f, void* self, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excep, UINT* argErr);

}  // namespace pendrel::frame::typelib
