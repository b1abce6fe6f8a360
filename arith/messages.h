// The evaluators' messages: one table per evaluator and one for the texts both share (the
// decorations and the run-time library's texts). Each table is an enumeration and its texts in
// the same order; a compile-time check keeps every entry paired with its text. Texts are
// Windows-1252 working text; "%s" and "%d" are filled by format().
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace pendrel::arith {

template <class Id>
struct MessageEntry {
  Id id;
  const char* text;
};

// True when entry i of the table is the enumeration's value i, for every value.
template <class Id, std::size_t N>
constexpr bool pairsEveryEntry(const std::array<MessageEntry<Id>, N>& table) {
  if (N != static_cast<std::size_t>(Id::Count)) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(table[i].id) != i || !table[i].text || !*table[i].text) return false;
  return true;
}

// ---- The numeric evaluator ---------------------------------------------------------------
enum class Msg {
  DivideByZero, ModulusZero, MismatchedBrackets, ClosingQuote, Unrecognised, BadHex, BadNumber, NothingToDo,
  TooManyParameters, ExpectedOpeningBracket, ExpectedComma, NestedTooDeeply,
  StackEmpty, StackNotEmpty, StackOverflow, CompileError, NoUserFunctions, InvalidCode, WhereNotTrue,
  TooManyThrows,
  Count
};

inline constexpr std::array<MessageEntry<Msg>, static_cast<std::size_t>(Msg::Count)> kMessages{{
    {Msg::DivideByZero, "[AR000] Divide by zero."},
    {Msg::ModulusZero, "[AR001] Modulus to base zero."},
    {Msg::MismatchedBrackets, "[AR002] Mismatched brackets."},
    {Msg::ClosingQuote, "[AR003] Closing character quote not found."},
    {Msg::Unrecognised, "[AR004] Unrecognised expression/term."},
    {Msg::BadHex, "[AR005] Could not decode hexadecimal number."},
    {Msg::BadNumber, "[AR006] Could not decode number."},
    {Msg::NothingToDo, "[AR007] Nothing to do."},
    {Msg::TooManyParameters, "[AR008] Too many parameters to user function."},
    {Msg::ExpectedOpeningBracket, "[AR009] Expected an opening bracket."},
    {Msg::ExpectedComma, "[AR010] Expected a comma."},
    {Msg::NestedTooDeeply, "[AR011] Expression nested too deeply."},
    {Msg::StackEmpty, "[AR020] Stack is empty."},
    {Msg::StackNotEmpty, "[AR021] Stack is not empty."},
    {Msg::StackOverflow, "[AR022] Stack overflow."},
    {Msg::CompileError, "[AR023] Error compiling expression."},
    {Msg::NoUserFunctions, "[AR024] No user functions available."},
    {Msg::InvalidCode, "[AR025] Invalid compiled expression code %d at offset %d."},
    {Msg::WhereNotTrue, "[AR026] Where(...) clause is not true."},
    {Msg::TooManyThrows, "[AR027] Too many throws of the dice."},
}};
static_assert(pairsEveryEntry(kMessages), "every numeric message needs its text, in order");

// ---- The extended evaluator --------------------------------------------------------------
enum class ExMsg {
  DivideByZero, ModulusZero, MismatchedBrackets, ClosingQuote, Unrecognised, BadHex, BadNumber, NothingToDo,
  TooManyArguments, ExpectedOpeningBracket, ExpectedComma, NestedTooDeeply,
  StackEmpty, StackNotEmpty, StackOverflow, CompileError, NoUserFunctions, InvalidCode, WhereNotTrue,
  BadFormatType, TooManyThrows,
  Count
};

inline constexpr std::array<MessageEntry<ExMsg>, static_cast<std::size_t>(ExMsg::Count)> kExMessages{{
    {ExMsg::DivideByZero, "[AR100] Divide by zero."},
    {ExMsg::ModulusZero, "[AR101] Modulus to base zero."},
    {ExMsg::MismatchedBrackets, "[AR102] Mismatched brackets."},
    {ExMsg::ClosingQuote, "[AR103] Closing character quote not found."},
    {ExMsg::Unrecognised, "[AR104] Unrecognised expression/term."},
    {ExMsg::BadHex, "[AR105] Could not decode hexadecimal number."},
    {ExMsg::BadNumber, "[AR106] Could not decode number."},
    {ExMsg::NothingToDo, "[AR107] Nothing to do."},
    {ExMsg::TooManyArguments, "[AR108] Too many parameters to user function."},
    {ExMsg::ExpectedOpeningBracket, "[AR109] Expected an opening bracket."},
    {ExMsg::ExpectedComma, "[AR110] Expected a comma."},
    {ExMsg::NestedTooDeeply, "[AR111] Expression nested too deeply."},
    {ExMsg::StackEmpty, "[AR120] Stack is empty."},
    {ExMsg::StackNotEmpty, "[AR121] Stack is not empty."},
    {ExMsg::StackOverflow, "[AR122] Stack overflow."},
    {ExMsg::CompileError, "[AR123] Error compiling expression."},
    {ExMsg::NoUserFunctions, "[AR124] No user functions available."},
    {ExMsg::InvalidCode, "[AR125] Invalid compiled expression code %d at offset %d."},
    {ExMsg::WhereNotTrue, "[AR126] Where(...) clause is not true."},
    {ExMsg::BadFormatType, "[AR127] Invalid value type for format %s."},
    {ExMsg::TooManyThrows, "[AR128] Too many throws of the dice."},
}};
static_assert(pairsEveryEntry(kExMessages), "every extended message needs its text, in order");

// ---- Shared by both evaluators and the formula parser --------------------------------------
enum class Common {
  NotInteger, NotFloat, PositionPrefix, StackPrefix, InvalidOperation, DivisionByZero,
  Count
};

inline constexpr std::array<MessageEntry<Common>, static_cast<std::size_t>(Common::Count)> kCommonTexts{{
    {Common::NotInteger, "'%s' is not a valid integer value"},
    {Common::NotFloat, "'%s' is not a valid floating point value"},
    // "\rAt or before »« in %0:s»%1:s«%2:s": the marks and the text around the position follow.
    {Common::PositionPrefix, "\rAt or before \xBB\xAB in "},
    // "\rStack:%0:s": the values follow, each after ", ", the very first comma removed.
    {Common::StackPrefix, "\rStack:"},
    // The run-time library's floating-point messages that the formula parser raises itself (the
    // evaluators take theirs from the runtime's fault watch).
    {Common::InvalidOperation, "Invalid floating point operation"},
    {Common::DivisionByZero, "Floating point division by zero"},
}};
static_assert(pairsEveryEntry(kCommonTexts), "every shared text needs its entry, in order");

constexpr const char* text(Msg m) { return kMessages[static_cast<std::size_t>(m)].text; }
constexpr const char* text(ExMsg m) { return kExMessages[static_cast<std::size_t>(m)].text; }
constexpr const char* text(Common m) { return kCommonTexts[static_cast<std::size_t>(m)].text; }

// A message with its "%s" filled.
template <class Id>
std::string format(Id id, std::string_view value) {
  std::string out = text(id);
  out.replace(out.find("%s"), 2, value);
  return out;
}

// A message with its two "%d" filled.
template <class Id>
std::string format(Id id, int first, int second) {
  char out[128];
  std::snprintf(out, sizeof out, text(id), first, second);
  return out;
}

}  // namespace pendrel::arith
