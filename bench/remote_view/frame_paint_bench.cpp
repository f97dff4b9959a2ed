// One 1920 x 1080 frame from the core's buffer to a surface: decoded and painted at scale 1 beside a bare copy
// of the same bytes into a picture.
#include <QImage>
#include <QPainter>
#include <vector>

#include "common/widgets/image_painter.h"
#include "qt_bench.h"
#include "utils/image.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kSession = "6f1c0a52-8d1e-4a57-9c3e-2f0b1d7e9a40";

// The core holds a frame of moving colours, opaque as a screen is.
const uint8_t* coreFrame() {
  static const uint8_t* address = [] {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7 + i / 4096);
    kestrio::standin::control::setFrame(kSession, 0, std::move(pixels));
    return kestrio::standin::control::frameAddress(kSession, 0);
  }();
  return address;
}

QCoro::Task<> decodeInto(std::span<const uint8_t> bytes, std::optional<QImage>* out) {
  *out = co_await image::decodeImageFromPixels(bytes, kWidth, kHeight, image::PixelFormat::bgra8888);
}

void BM_DecodeAndPaint(benchmark::State& state) {
  const std::span<const uint8_t> bytes(coreFrame(), static_cast<size_t>(kWidth) * kHeight * 4);
  QImage surface(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    std::optional<QImage> decoded;
    QCoro::Task<> task = decodeInto(bytes, &decoded);  // completes at once
    QPainter painter(&surface);
    widgets::ImagePainter{&*decoded, 0, 0, 1.0}.paint(painter);
    painter.end();
    benchmark::DoNotOptimize(surface.constBits());
  }
}
BENCHMARK(BM_DecodeAndPaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareCopy(benchmark::State& state) {
  const uint8_t* bytes = coreFrame();
  for (auto _ : state) {
    QImage copy = QImage(bytes, kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32).copy();
    benchmark::DoNotOptimize(copy.constBits());
  }
}
BENCHMARK(BM_BareCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Medians of five runs each: the machine is shared, single runs swing with its load.
  return runQtBenchmarks(argc, argv,
                         {{"decode and paint / bare copy (target within 1.5)", "BM_DecodeAndPaint/repeats:5_median",
                           "BM_BareCopy/repeats:5_median"}});
}
