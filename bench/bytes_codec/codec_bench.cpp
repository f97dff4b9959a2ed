// Encoding and decoding 1 MiB frames beside a plain copy of the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include "bytes_codec/bytes_codec.h"

namespace {

using tov_common::bytes_codec::ByteBuffer;
using tov_common::bytes_codec::BytesCodec;

constexpr std::size_t kFrameSize = 1 << 20;

// Times a frame's whole trip, encode and then decode. The checks in the loop compare a length and
// not the contents, so they add next to nothing to the time.
void BM_CodecEncodeDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> payload(kFrameSize, 0x5a);
  BytesCodec codec;
  // One codec and one buffer serve all iterations, so whatever a pass leaves in them is there for
  // the next.
  ByteBuffer wire;
  for (auto _ : state) {
    // The result converts to true on failure, as an error code does.
    if (codec.encode(payload, wire)) state.SkipWithError("encode failed");
    auto decoded = codec.decode(wire);
    if (!decoded.frame || decoded.frame->size() != kFrameSize) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded.frame->data());
  }
  // A frame counts once although it is both encoded and decoded, which keeps the throughput
  // comparable with the copy's: 1,000 iterations are 1,000 MiB in both.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameSize));
}
BENCHMARK(BM_CodecEncodeDecode);

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> payload(kFrameSize, 0x5a);
  // Allocated before the loop, so only the copying is timed.
  std::vector<std::uint8_t> copy(kFrameSize);
  for (auto _ : state) {
    std::memcpy(copy.data(), payload.data(), kFrameSize);
    benchmark::DoNotOptimize(copy.data());
    // Together with the line above, this makes the compiler assume the copied bytes are read;
    // otherwise it could drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameSize));
}
BENCHMARK(BM_Memcpy);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_CodecEncodeDecode / BM_Memcpy", "BM_CodecEncodeDecode", "BM_Memcpy");
  benchmark::Shutdown();
  return 0;
}
