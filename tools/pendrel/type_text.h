// Type-library types and names as IDL text, for the typelib printer and the member listing.
#pragma once

#include <string>

#include "pendrel/com_util.h"

namespace pendrel::tool {

// The name of a type description, or of one of its members.
std::string nameOf(ITypeInfo* info, MEMBERID id = DISPID_UNKNOWN);
// A parameter or result type as IDL writes it ("BSTR*", "ITagInterfaceList**").
std::string typeName(ITypeInfo* info, const TYPEDESC& type);

}  // namespace pendrel::tool
