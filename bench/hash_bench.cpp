// The Hash object's throughput against OpenSSL's RIPEMD-160 over the same number of bytes.
// Ours reads UTF-16 code units (one byte each) from the caller's text; OpenSSL reads bytes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/ripemd.h>

#include "pendrel/com_util.h"
#include "support/bench_host.h"
#include "support/ratio_reporter.h"

using namespace pendrel;

namespace {

constexpr std::size_t kSize = 1 << 20;

void HashObject(benchmark::State& state) {
  bench::ensureModuleRegistered();
  ComPtr<IHash> hash;
  CoCreateInstance(CLSID_Hash, nullptr, CLSCTX_INPROC_SERVER, IID_IHash, hash.putVoid());
  std::u16string text(kSize, u' ');
  for (std::size_t i = 0; i < kSize; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  Bstr data(text);
  for (auto _ : state) {
    BSTR out = nullptr;
    hash->Hash(data.get(), &out);
    benchmark::DoNotOptimize(out);
    SysFreeString(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(HashObject);

void OpenSslRipemd160(benchmark::State& state) {
  std::string bytes(kSize, ' ');
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  unsigned char digest[RIPEMD160_DIGEST_LENGTH];
  for (auto _ : state) {
    RIPEMD160(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(OpenSslRipemd160);

}  // namespace

int main(int argc, char** argv) {
  // Throughput is the inverse of time: OpenSSL's time over ours is our share of its throughput.
  return bench::runWithRatios(argc, argv, {{"Hash throughput / OpenSSL RIPEMD-160 throughput", "OpenSslRipemd160", "HashObject"}});
}
