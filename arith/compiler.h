// The numeric expression compiler: one pass of recursive descent over the text with one
// character of look-ahead, emitting byte code (opcodes.h) in postfix order as it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pendrel::arith {

struct NumberSettings {
  char decimal = '.';
  char list = ',';
};

// Asked once per user-name occurrence, in text order: the name (working text), the number of
// arguments written, and the check data to store; false rejects the name.
using CheckName = std::function<bool(const std::string& name, int16_t argumentCount, int32_t& checkData)>;

struct CompiledCode {
  std::string code;    // always ends with the end instruction
  std::string unused;  // the text from where parsing stopped, trimmed
  bool ok = false;
};

// True for a name the compiler reads as its own constant or function whatever follows (any
// case): a host can never be asked for it.
bool isLanguageWord(const std::string& name);

// Compiles `equation` (working text; a NUL ends it). `out` receives the code, the unused text and
// the outcome also when compilation fails, in which case the error is then raised.
void compileExpression(const std::string& equation, const NumberSettings& settings, const CheckName& check,
                       CompiledCode& out);

}  // namespace pendrel::arith
