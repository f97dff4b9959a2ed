// A 1920 x 1080 frame of the core into the shown picture: the session's decode beside a bare copy of its bytes
// into a buffer of the same size.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "ratio_reporter.h"
#include "utils/image.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<uint8_t> frame() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  return pixels;
}

void BM_DecodePixels(benchmark::State& state) {
  const std::vector<uint8_t> pixels = frame();
  // As the image model does it: into the picture of the last frame.
  QImage shown;
  for (auto _ : state) {
    std::optional<QImage> picture = image::decodePixelsInto(shown, pixels, kWidth, kHeight, image::PixelFormat::bgra8888);
    benchmark::DoNotOptimize(picture->constBits());
    shown = std::move(*picture);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_DecodePixels);

void BM_CopyBytes(benchmark::State& state) {
  const std::vector<uint8_t> pixels = frame();
  std::vector<uint8_t> copy(pixels.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), pixels.data(), pixels.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_CopyBytes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("decode of a 1920 x 1080 frame / bare copy of its bytes", "BM_DecodePixels", "BM_CopyBytes");
  benchmark::Shutdown();
  return 0;
}
