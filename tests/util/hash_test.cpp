/*
 * Checks the hashing module against RIPEMD-160 by building byte streams by hand and running them
 * through ripemd160Compress. standardRipemd160 adds standard padding so the compression can be
 * checked against known digests. fedStream writes out the module's own feeding (the low byte of
 * each UTF-16 unit, a four-byte length, zero fill), so hashText and hashAdd can be compared at
 * every length. Further tests cover the hex text forms and the COM object, both late-bound and
 * with a 100 MB text.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <random>

#include "pendrel/text.h"
#include "harness/module_environment.h"
#include "util/hash160.h"

using namespace pendrel;
using namespace pendrel::util;

namespace {

// Lower-case hex, two digits per byte, high nibble first; the module's own hashToString is
// upper-case.
std::string hex(const uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

// Compresses a byte stream that is a whole number of blocks.
ChainingValue compressStream(ChainingValue h, const std::vector<uint8_t>& stream) {
  // stream.size() must be a multiple of 64, since each pass reads a full block of 16 words.
  for (std::size_t off = 0; off < stream.size(); off += 64) {
    uint32_t words[16];
    for (int w = 0; w < 16; ++w) {
      const uint8_t* b = stream.data() + off + 4 * w;
      // Words are assembled little-endian, the byte order RIPEMD-160 uses.
      words[w] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    ripemd160Compress(h, words);
  }
  return h;
}

// Standard RIPEMD-160: the published padding around the same compression.
std::string standardRipemd160(const std::string& message) {
  std::vector<uint8_t> stream(message.begin(), message.end());
  // 0x80 ends the message, and zeros up to 56 mod 64 leave room for the 8-byte length. "abc" gives
  // 3 + 1 + 52 + 8 = 64 bytes, one block.
  stream.push_back(0x80);
  while (stream.size() % 64 != 56) stream.push_back(0);
  // The length is counted in bits and written low byte first.
  uint64_t bits = uint64_t(message.size()) * 8;
  for (int k = 0; k < 8; ++k) stream.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  Digest d = digestOf(compressStream(kRipemdInitial, stream));
  return hex(d.data(), d.size());
}

// This system's feeding written out as the stream it describes.
std::vector<uint8_t> fedStream(std::u16string_view text) {
  std::vector<uint8_t> s;
  // Only the low byte of each code unit is kept, and no 0x80 marker follows.
  for (char16_t c : text) s.push_back(static_cast<uint8_t>(c));
  // The length counts code units in four little-endian bytes, then zeros fill to the block. 60
  // units make exactly 64 bytes; 61 make 65 and so 128.
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<uint8_t>(text.size() >> (8 * k)));
  while (s.size() % 64) s.push_back(0);
  return s;
}

// Converts the UTF-16 hex text to UTF-8 so it compares with a narrow literal.
std::string hexOfHashText(const std::u16string& t) { return text::toUtf8(hashToString(t)); }

}  // namespace

TEST(Ripemd160, CompressionMatchesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  for (const auto& [message, digest] : vectors) EXPECT_EQ(standardRipemd160(message), digest) << message.size();
}

TEST(Hash160, KnownDigests) {
  EXPECT_EQ(hexOfHashText(hashTextOf(hashText(u"abc"))), "FD2AA2C0EE7013510C9DA1BE0F9B64EA95A6433A");
  EXPECT_EQ(hexOfHashText(hashTextOf(hashText(u""))), "C59B7E1835958B24CCDDD6D0304E7C981F1045CB");
  // The empty text is one block of 64 zero bytes.
  EXPECT_EQ(hashText(u""), digestOf(compressStream(kRipemdInitial, std::vector<uint8_t>(64, 0))));
  EXPECT_EQ(hashText(u"A"), hashText(u"\u0141")) << "only the low byte of each code unit is fed";
  EXPECT_NE(hashText(u"A"), hashText(u"AA"));
}

TEST(Hash160, FeedingMatchesTheDescribedStreamAtEveryLength) {
  EXPECT_EQ(fedStream(std::u16string(60, u'x')).size(), 64u);
  EXPECT_EQ(fedStream(std::u16string(61, u'x')).size(), 128u);
  // A fixed seed keeps the random texts, and so any failure, the same on every run.
  std::mt19937 random(3);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::u16string t(n, u' ');
    for (auto& c : t) c = static_cast<char16_t>(random() % 0x10000);
    EXPECT_EQ(hashText(t), digestOf(compressStream(kRipemdInitial, fedStream(t)))) << n;
  }
}

TEST(Hash160, HashAddContinuesADigest) {
  const std::u16string first = hashTextOf(hashText(u"abc"));
  std::vector<uint8_t> both = fedStream(u"abc");
  auto second = fedStream(u"def");
  both.insert(both.end(), second.begin(), second.end());
  // hashAdd starts from the digest in `first` instead of the initial value and feeds "def" the
  // same way. The result equals one run over both streams, which is not the hash of "abcdef".
  EXPECT_EQ(hashAdd(u"def", first), digestOf(compressStream(kRipemdInitial, both)));
  EXPECT_NE(hashAdd(u"def", first), hashText(u"abcdef"));
  EXPECT_NE(hashAdd(u"abc", u""), hashText(u"abc")) << "an empty hash starts from zero bytes";
  EXPECT_EQ(hashAdd(u"abc", u""), digestOf(compressStream(ChainingValue{}, fedStream(u"abc"))));
  // Code units after the first twenty are ignored.
  EXPECT_EQ(hashAdd(u"x", first + u"ignored beyond twenty"), hashAdd(u"x", first));
}

TEST(Hash160, TextForms) {
  const std::pair<std::u16string, std::u16string> toHash[] = {
      {u"0A1b", u"\x0A\x1B"}, {u"0A 1b", u"\x0A\x1B"}, {u"0-A:1 x b", u"\x0A\x1B"}, {u"0A1", u"\x0A"},
      {u"", u""},             {u"zz", u""},           {u"\u0130\u0141", u"\x0A"},  // low bytes '0' and 'A'
  };
  // The cases show that characters that are not hex digits are skipped, an odd last digit is
  // dropped, and each code unit is read by its low byte.
  for (const auto& [in, out] : toHash) EXPECT_EQ(stringToHash(in), out) << text::toUtf8(in);
  // Each unit is written in upper-case hex with at least two digits and no separator: 0x01 as
  // "01", 0x123 as "123".
  EXPECT_EQ(hashToString(u"\x01\xAB\u0123\u1234"), u"01AB1231234");
  std::u16string h = hashTextOf(hashText(u"round trip"));
  // Twenty units of one byte each give 40 digits.
  EXPECT_EQ(hashToString(h).size(), 40u);
  EXPECT_EQ(stringToHash(hashToString(h)), h);
}

TEST(HashObject, LateBoundExamples) {
  auto object = test::create<IDispatch>(CLSID_Hash);
  ASSERT_TRUE(object);
  auto call = [&](const char16_t* member, std::vector<std::u16string> args) {
    std::u16string name = member;
    LPOLESTR names[] = {name.data()};
    DISPID id;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    std::vector<Variant> values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      // Arguments are stored last first, as DISPPARAMS expects, so args[0] lands at the end.
      values[args.size() - 1 - i].vt = VT_BSTR;
      values[args.size() - 1 - i].bstrVal = text::allocBstr(args[i]);
    }
    std::vector<VARIANT> raw(values.begin(), values.end());
    DISPPARAMS dp{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    Variant result;
    EXPECT_EQ(object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
    // The result is copied out before `result` goes out of scope.
    return std::u16string(text::view(result.bstrVal));
  };
  EXPECT_EQ(call(u"HashToString", {call(u"Hash", {u"abc"})}), u"FD2AA2C0EE7013510C9DA1BE0F9B64EA95A6433A");
  EXPECT_EQ(call(u"HashToString", {call(u"Hash", {u""})}), u"C59B7E1835958B24CCDDD6D0304E7C981F1045CB");
  EXPECT_EQ(call(u"StringToHash", {u"FD2AA2C0EE7013510C9DA1BE0F9B64EA95A6433A"}), call(u"Hash", {u"abc"}));
  // HashAdd through the object must equal the library call with the first hash converted to text.
  EXPECT_EQ(call(u"HashAdd", {u"def", call(u"Hash", {u"abc"})}), hashTextOf(hashAdd(u"def", hashTextOf(hashText(u"abc")))));
}

TEST(HashObject, ALargeTextNeedsNoCopy) {
  auto object = test::create<IHash>(CLSID_Hash);
  ASSERT_TRUE(object);
  // 50 million UTF-16 units make 100 MB.
  constexpr UINT kUnits = 50u * 1000 * 1000;  // 100 MB of UTF-16
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  BSTR text = SysAllocStringLen(nullptr, kUnits);
  ASSERT_NE(text, nullptr);
  for (UINT i = 0; i < kUnits; ++i) text[i] = static_cast<OLECHAR>(u'a' + i % 26);
  BSTR digest = nullptr;
  ASSERT_EQ(object->Hash(text, &digest), S_OK);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(SysStringLen(digest), 20u);
  SysFreeString(digest);
  SysFreeString(text);
  // On Linux, ru_maxrss is in kilobytes, hence the factor 1024.
  const double grownBytes = double(after.ru_maxrss - before.ru_maxrss) * 1024.0;
  // The text alone adds 100 MB, so the 200 MB bound fails if the call makes a second copy of the
  // same size.
  EXPECT_LT(grownBytes, 2.0 * 100e6) << "peak memory grew by " << grownBytes / 1e6 << " MB";
}
