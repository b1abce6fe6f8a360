// The extended expression compiler: one pass over the text, emitting variant cells for the
// extended engine; host names are checked through IArithmeticExCallback::Check.
#pragma once

#include <string>
#include <vector>

#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"

namespace pendrel::arith {

using ExCode = std::vector<Variant>;

struct ExCompiled {
  ExCode code;         // ends with the end opcode, also after a failure
  std::string unused;  // the trimmed text from where compilation stopped
  bool ok = false;
};

// Compiles `equation` (working text); `out` is filled also when the compilation fails, and the
// error is raised after. An empty equation fails with no code at all.
void compileExtended(const std::string& equation, IArithmeticExCallback* callback, const VARIANT& callbackData,
                     ExCompiled& out);

}  // namespace pendrel::arith
