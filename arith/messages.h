// The numeric evaluator's messages, in one table. Texts are Windows-1252 working text.
#pragma once

namespace pendrel::arith::msg {

// Compilation
inline constexpr const char* kMismatchedBrackets = "[AR002] Mismatched brackets.";
inline constexpr const char* kClosingQuote = "[AR003] Closing character quote not found.";
inline constexpr const char* kUnrecognised = "[AR004] Unrecognised expression/term.";
inline constexpr const char* kBadHex = "[AR005] Could not decode hexadecimal number.";
inline constexpr const char* kBadNumber = "[AR006] Could not decode number.";
inline constexpr const char* kNothingToDo = "[AR007] Nothing to do.";
inline constexpr const char* kTooManyParameters = "[AR008] Too many parameters to user function.";
inline constexpr const char* kExpectedOpeningBracket = "[AR009] Expected an opening bracket.";
inline constexpr const char* kExpectedComma = "[AR010] Expected a comma.";
inline constexpr const char* kNestedTooDeeply = "[AR011] Expression nested too deeply.";
inline constexpr const char* kNotInteger = "'%s' is not a valid integer value";
inline constexpr const char* kNotFloat = "'%s' is not a valid floating point value";
// "\rAt or before »« in %0:s»%1:s«%2:s"
inline constexpr const char* kPositionPrefix = "\rAt or before \xBB\xAB in ";

// Evaluation
inline constexpr const char* kDivideByZero = "[AR000] Divide by zero.";
inline constexpr const char* kModulusZero = "[AR001] Modulus to base zero.";
inline constexpr const char* kStackEmpty = "[AR020] Stack is empty.";
inline constexpr const char* kStackNotEmpty = "[AR021] Stack is not empty.";
inline constexpr const char* kStackOverflow = "[AR022] Stack overflow.";
inline constexpr const char* kCompileError = "[AR023] Error compiling expression.";
inline constexpr const char* kNoUserFunctions = "[AR024] No user functions available.";
inline constexpr const char* kInvalidCode = "[AR025] Invalid compiled expression code %d at offset %d.";
inline constexpr const char* kWhereNotTrue = "[AR026] Where(...) clause is not true.";
inline constexpr const char* kTooManyThrows = "[AR027] Too many throws of the dice.";
inline constexpr const char* kStackPrefix = "\rStack:";

}  // namespace pendrel::arith::msg

namespace pendrel::arith::exmsg {

inline constexpr const char* kDivideByZero = "[AR100] Divide by zero.";
inline constexpr const char* kModulusZero = "[AR101] Modulus to base zero.";
inline constexpr const char* kMismatchedBrackets = "[AR102] Mismatched brackets.";
inline constexpr const char* kClosingQuote = "[AR103] Closing character quote not found.";
inline constexpr const char* kUnrecognised = "[AR104] Unrecognised expression/term.";
inline constexpr const char* kBadHex = "[AR105] Could not decode hexadecimal number.";
inline constexpr const char* kBadNumber = "[AR106] Could not decode number.";
inline constexpr const char* kNothingToDo = "[AR107] Nothing to do.";
inline constexpr const char* kTooManyArguments = "[AR108] Too many parameters to user function.";
inline constexpr const char* kExpectedOpeningBracket = "[AR109] Expected an opening bracket.";
inline constexpr const char* kExpectedComma = "[AR110] Expected a comma.";
inline constexpr const char* kNestedTooDeeply = "[AR111] Expression nested too deeply.";
inline constexpr const char* kStackEmpty = "[AR120] Stack is empty.";
inline constexpr const char* kStackNotEmpty = "[AR121] Stack is not empty.";
inline constexpr const char* kStackOverflow = "[AR122] Stack overflow.";
inline constexpr const char* kCompileError = "[AR123] Error compiling expression.";
inline constexpr const char* kNoUserFunctions = "[AR124] No user functions available.";
inline constexpr const char* kInvalidCode = "[AR125] Invalid compiled expression code %d at offset %d.";
inline constexpr const char* kWhereNotTrue = "[AR126] Where(...) clause is not true.";
inline constexpr const char* kBadFormatType = "[AR127] Invalid value type for format %s.";
inline constexpr const char* kTooManyThrows = "[AR128] Too many throws of the dice.";

}  // namespace pendrel::arith::exmsg
