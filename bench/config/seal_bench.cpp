// Sealing and opening a 128-byte secret under the machine key beside the bare secret box.
#include <sodium.h>

#include <benchmark/benchmark.h>

#include "config/machine_key.h"
#include "ratio_reporter.h"

namespace {

using tov_common::config::Bytes;
using tov_common::config::machine_key_crypt;

// 128 bytes, all 0x5A.
const Bytes kSecret(128, 0x5A);

void BM_MachineKeySealOpen(benchmark::State& state) {
  for (auto _ : state) {
    // The flag picks the direction: true seals, false opens.
    const auto sealed = machine_key_crypt(kSecret, true);
    const auto opened = machine_key_crypt(*sealed, false);
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_MachineKeySealOpen);

void BM_RawSecretboxSealOpen(benchmark::State& state) {
  // Derived once, outside the loop. Any key derivation that machine_key_crypt does for itself
  // therefore counts in the ratio and not in this baseline.
  const Bytes key = tov_common::config::secretbox_key_from(tov_common::config::machine_uid());
  for (auto _ : state) {
    // A new random nonce for every pass, as a secret box needs for each message under one key; its
    // cost is part of the baseline.
    Bytes nonce(crypto_secretbox_NONCEBYTES);
    randombytes_buf(nonce.data(), nonce.size());
    // The box holds the authentication tag as well as the text: 16 + 128 = 144 bytes.
    Bytes box(crypto_secretbox_MACBYTES + kSecret.size());
    crypto_secretbox_easy(box.data(), kSecret.data(), kSecret.size(), nonce.data(), key.data());
    Bytes plain(kSecret.size());
    const int result =
        crypto_secretbox_open_easy(plain.data(), box.data(), box.size(), nonce.data(), key.data());
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_RawSecretboxSealOpen);

}  // namespace

int main(int argc, char** argv) {
  // libsodium must be initialised before the benchmarks use it. The call returns 1 if that was
  // already done, so only a negative result is a failure.
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_MachineKeySealOpen / BM_RawSecretboxSealOpen", "BM_MachineKeySealOpen", "BM_RawSecretboxSealOpen");
  benchmark::Shutdown();
}
