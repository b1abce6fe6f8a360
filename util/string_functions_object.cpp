/*
 * Gives COM access to the text functions of util/string_functions. Each method turns its BSTR
 * arguments into working text with ansiOf and calls the matching pure function. It writes the
 * result through setOut or outRef, with the whole body run inside guard. No method keeps anything
 * between calls. registerStringFunctions registers the class as multi-instance with the single
 * threading model.
 */
#include "util/string_functions_object.h"

#include "pendrel/text.h"
#include "util/string_functions.h"

namespace pendrel::util {

using frame::outRef;
using frame::setOut;
using text::ansiOf;

HRESULT TStringFunctions::SpreadNumbersOut(BSTR Text, BSTR* Value) {
  return guard([&] { setOut(Value, spreadNumbersOut(ansiOf(Text))); });
}

HRESULT TStringFunctions::CheckNumberDigit(BSTR Text, BSTR* Value) {
  return guard([&] { setOut(Value, checkNumberDigit(ansiOf(Text))); });
}

HRESULT TStringFunctions::Conflate(BSTR Text, BSTR* Value) {
  return guard([&] { setOut(Value, conflate(ansiOf(Text))); });
}

HRESULT TStringFunctions::Phonetic(BSTR Text, BSTR* Value) {
  return guard([&] { setOut(Value, phonetic(ansiOf(Text))); });
}

HRESULT TStringFunctions::Match(BSTR Text1, BSTR Text2, int32_t* Hits, int32_t* Misses, int32_t* Match) {
  return guard([&] {
    // Both texts are converted before matching, and all three results are written through outRef.
    MatchResult r = match(ansiOf(Text1), ansiOf(Text2));
    outRef(Hits) = r.hits;
    outRef(Misses) = r.misses;
    outRef(Match) = r.match;
  });
}

HRESULT TStringFunctions::SpreadHexOut(BSTR Text, BSTR* Value) {
  return guard([&] { setOut(Value, spreadHexOut(ansiOf(Text))); });
}

HRESULT TStringFunctions::MatchCalc(BSTR Text1, BSTR Text2, int32_t HitFactor, int32_t MissFactor,
                                    int32_t MatchFactor, int32_t* Value) {
  // The factors pass straight through, so the wrapping of matchCalc applies here too.
  return guard([&] { outRef(Value) = matchCalc(ansiOf(Text1), ansiOf(Text2), HitFactor, MissFactor, MatchFactor); });
}

void registerStringFunctions(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, TStringFunctions::classInfo("TStringFunctions", CLSID_StringFunctions),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Single);
}

}  // namespace pendrel::util
