#include "util/hash_object.h"

#include "pendrel/text.h"
#include "util/hash160.h"

namespace pendrel::util {

using frame::setOutUtf16;
using text::view;

// Texts are hashed straight from the caller's BSTR, without a working copy, so a large text
// costs no more memory than the caller already holds.
HRESULT THash::Hash(BSTR Data, BSTR* Value) {
  return guard([&] { setOutUtf16(Value, hashTextOf(hashText(view(Data)))); });
}

HRESULT THash::HashAdd(BSTR Data, BSTR Hash, BSTR* Value) {
  return guard([&] { setOutUtf16(Value, hashTextOf(hashAdd(view(Data), view(Hash)))); });
}

HRESULT THash::HashToString(BSTR Hash, BSTR* Value) {
  return guard([&] { setOutUtf16(Value, hashToString(view(Hash))); });
}

HRESULT THash::StringToHash(BSTR Text, BSTR* Value) {
  return guard([&] { setOutUtf16(Value, stringToHash(view(Text))); });
}

void registerHash(frame::TComServer& server) {
  frame::TComObjectFactory::registerClass(server, THash::classInfo("THash", CLSID_Hash),
                                          frame::Instancing::MultiInstance, frame::ThreadingModel::Apartment);
}

}  // namespace pendrel::util
