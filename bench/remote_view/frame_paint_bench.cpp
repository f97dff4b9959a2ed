// One frame of the core onto the screen, at 1920 x 1080 and 3840 x 2160: through the image model (copy into
// the picture, release, show) and the painting widget, beside the floor the frame contract allows, a memcpy
// of the same bytes plus a bare QPainter::drawImage of a ready RGB32 picture. At scale 1 and fitted into
// 1280 x 720 with the filter the view uses there. Repetitions of all cases are interleaved in one run; the
// ratios are of the medians of the process's CPU time.
#include <QImage>
#include <QPainter>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/widgets/image_painter.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "qt_bench.h"

namespace {

// The core's frame is held under a session of its own, so that the model's release leaves it in place.
const char* const kHolder = "6f1c0a52-8d1e-4a57-9c3e-2f0b1d7e9a40";
constexpr QSize kFitted(1280, 720);

struct Size {
  int width, height;
  size_t bytes() const { return static_cast<size_t>(width) * height * 4; }
};

// A frame of moving colours, opaque as a screen is, one per size.
std::span<const uint8_t> coreFrame(Size size) {
  const int display = size.width;
  if (const uint8_t* held = kestrio::standin::control::frameAddress(kHolder, display)) return {held, size.bytes()};
  std::vector<uint8_t> pixels(size.bytes());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7 + i / 4096);
  kestrio::standin::control::setFrame(kHolder, display, std::move(pixels));
  return {kestrio::standin::control::frameAddress(kHolder, display), size.bytes()};
}

double fittedScale(Size size) {
  return std::min(double(kFitted.width()) / size.width, double(kFitted.height()) / size.height);
}

// A session whose peer shows one display of the size, its image model shown by a painting widget as the
// remote page does: every picture the model notifies repaints the widget at the given scale.
struct Viewed {
  std::shared_ptr<models::FFI> session;
  std::unique_ptr<widgets::PainterView> view;
  std::vector<engine::Subscription> watches;

  Viewed(Size size, QSize viewSize, double scale) : session(models::FFI::create(benchWindow("main"))) {
    session->ffiModel->pi->displays.assign({models::Display{0, 0, size.width, size.height}});
    std::weak_ptr<models::FFI> weak = session;
    view = std::make_unique<widgets::PainterView>([weak]() -> const QImage* {
      auto s = weak.lock();
      return s && s->imageModel->image() ? &*s->imageModel->image() : nullptr;
    });
    view->resize(viewSize);
    view->setPainter(0, 0, scale);
    watches.push_back(session->imageModel->listen([this, scale] { view->setPainter(0, 0, scale); }));
    // The first picture lays the view out through the core; later ones go straight through.
    frame(coreFrame(size));
    while (!session->imageModel->image()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  void frame(std::span<const uint8_t> bytes) { QCoro::Task<> shown = session->imageModel->onRgba(0, bytes); }
};

// One session per case for the whole run, as a window keeps one for all its frames.
Viewed& viewedFor(Size size, bool fitted) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Viewed>> sessions;
  std::unique_ptr<Viewed>& viewed = sessions[{size.width, fitted}];
  if (!viewed) {
    viewed = std::make_unique<Viewed>(size, fitted ? kFitted : QSize(size.width, size.height),
                                      fitted ? fittedScale(size) : 1.0);
  }
  return *viewed;
}

void decodeAndPaint(benchmark::State& state, Size size, bool fitted) {
  const QSize viewSize = fitted ? kFitted : QSize(size.width, size.height);
  Viewed& viewed = viewedFor(size, fitted);
  const std::span<const uint8_t> bytes = coreFrame(size);
  QImage surface(viewSize, QImage::Format_RGB32);
  for (auto _ : state) {
    viewed.frame(bytes);
    viewed.view->render(&surface, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(surface.constBits());
  }
}

void copyAndBarePaint(benchmark::State& state, Size size, bool fitted) {
  const QSize viewSize = fitted ? kFitted : QSize(size.width, size.height);
  const std::span<const uint8_t> bytes = coreFrame(size);
  // A ready picture of the frame's pixels (not of untouched pages, which all read as one page of zeros).
  QImage ready(size.width, size.height, QImage::Format_RGB32);
  std::memcpy(ready.bits(), bytes.data(), bytes.size());
  std::vector<uint8_t> copy(bytes.size());
  QImage surface(viewSize, QImage::Format_RGB32);
  const double scale = fitted ? fittedScale(size) : 1.0;
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          widgets::ImagePainter::filterQuality(scale) != widgets::ImagePainter::FilterQuality::none);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(0, 0), ready);
    painter.end();
    benchmark::DoNotOptimize(copy.data());
    benchmark::DoNotOptimize(surface.constBits());
  }
}

constexpr Size kHd{1920, 1080};
constexpr Size k4k{3840, 2160};
constexpr int kRepetitions = 9;

#define FRAME_BENCH(name, fn, size, fitted)                                                       \
  BENCHMARK_CAPTURE(fn, name, size, fitted)                                                       \
      ->Unit(benchmark::kMillisecond)                                                             \
      ->MeasureProcessCPUTime()                                                                   \
      ->Repetitions(kRepetitions)                                                                 \
      ->ReportAggregatesOnly(true)

FRAME_BENCH(hd_scale1, decodeAndPaint, kHd, false);
FRAME_BENCH(hd_scale1, copyAndBarePaint, kHd, false);
FRAME_BENCH(hd_fitted, decodeAndPaint, kHd, true);
FRAME_BENCH(hd_fitted, copyAndBarePaint, kHd, true);
FRAME_BENCH(uhd_scale1, decodeAndPaint, k4k, false);
FRAME_BENCH(uhd_scale1, copyAndBarePaint, k4k, false);
FRAME_BENCH(uhd_fitted, decodeAndPaint, k4k, true);
FRAME_BENCH(uhd_fitted, copyAndBarePaint, k4k, true);

}  // namespace

int main(int argc, char** argv) {
  // The machine is shared: repetitions of every case are shuffled together, so that a change of load
  // falls on all of them alike, and the ratios are of the process's CPU time (Qt's painting threads included),
  // which waiting for a core does not count.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  return runQtBenchmarks(
      count, args.data(),
      {{"decode and paint at scale 1 / copy and bare paint (1920 x 1080)", "decodeAndPaint/hd_scale1/repeats:9/process_time_median",
        "copyAndBarePaint/hd_scale1/repeats:9/process_time_median"},
       {"decode and paint fitted / copy and bare fitted paint (1920 x 1080)",
        "decodeAndPaint/hd_fitted/repeats:9/process_time_median", "copyAndBarePaint/hd_fitted/repeats:9/process_time_median"},
       {"decode and paint at scale 1 / copy and bare paint (3840 x 2160)",
        "decodeAndPaint/uhd_scale1/repeats:9/process_time_median", "copyAndBarePaint/uhd_scale1/repeats:9/process_time_median"},
       {"decode and paint fitted / copy and bare fitted paint (3840 x 2160)",
        "decodeAndPaint/uhd_fitted/repeats:9/process_time_median", "copyAndBarePaint/uhd_fitted/repeats:9/process_time_median"}},
      true);
}
