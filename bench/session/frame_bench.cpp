// A 1920 x 1080 frame of the core into a picture: the session's decode beside a bare copy of its bytes and
// beside QImage's own BGRA conversion.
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
  for (auto _ : state) {
    auto picture = image::decodePixels(pixels, kWidth, kHeight, image::PixelFormat::bgra8888);
    benchmark::DoNotOptimize(picture->constBits());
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

void BM_QImageConvertBgra(benchmark::State& state) {
  const std::vector<uint8_t> pixels = frame();
  for (auto _ : state) {
    QImage view(pixels.data(), kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32);
    QImage picture = view.convertToFormat(QImage::Format_RGBA8888);
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_QImageConvertBgra);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("decode of a 1920 x 1080 frame / bare copy of its bytes", "BM_DecodePixels", "BM_CopyBytes");
  reporter.print_ratio("decode of a 1920 x 1080 frame / QImage conversion of the same bytes", "BM_DecodePixels",
                       "BM_QImageConvertBgra");
  benchmark::Shutdown();
  return 0;
}
