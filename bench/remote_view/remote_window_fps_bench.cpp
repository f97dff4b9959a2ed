// The remote window as the program opens it ("Norvane multi_window 1 '{"type":1,"id":"123456789"}'"), on an
// X server of its own, with the simulated peer generating 1920 x 1080 frames (or the size given as the first
// argument, e.g. 3840x2160) 60 times a second. For 10 s from one second after the first painted frame it counts
// the frames the window paints and prints:
//   painted frames per second (target: within 5 % of 60),
//   skips: generated frames never painted, split into those the peer dropped because the UI still held the
//     previous one and those the UI decoded but replaced before painting,
//   the most frames held: the longest a painted frame stayed the newest on screen, in generator intervals
//     (target: 1, no frame held longer than one interval),
//   the UI thread's CPU time per painted frame (from /proc/self/task/<ui thread>/stat; the peer draws on a
//     thread of its own, not counted).
// Each picture of the simulated peer carries its frame number in binary, which tells which ticks reached the
// screen. Not a test: build with the rest (target remote_window_fps_bench) and run
//   build/bench/remote_view/remote_window_fps_bench 2>/dev/null   (stderr has the program's own log)
// It starts Xvfb itself (Debian's xvfb package) on a free display, with a fresh HOME, and stops both at the end;
// every wait is bounded, and it exits with 1 when the window shows no frame within 20 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "appkit/application.h"
#include "common/widgets/image_painter.h"
#include "core_entries.h"
#include "libkestrio/simulated_peer.h"
#include "xvfb_server.h"
#include "main_interface.h"

namespace {

constexpr int kFramesPerSecond = 60;
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kFirstFrameLimit = std::chrono::seconds(20);
constexpr auto kWarmUp = std::chrono::seconds(1);

// The frame number a picture of the simulated peer carries.
uint64_t frameNumber(const QImage& picture) {
  uint64_t number = 0;
  for (int bit = 0; bit < 24; ++bit) number = number << 1 | (qRed(picture.pixel(16 + bit * 18 + 8, 24)) > 127);
  return number;
}

// Watches the window's frame painter and notes each new frame it paints.
class PaintCounter : public QObject {
 public:
  struct Painted {
    uint64_t frame;
    qint64 atNs;
  };

  void watch(widgets::PainterView* view) {
    view_ = view;
    view->installEventFilter(this);
  }
  bool watching() const { return !view_.isNull(); }
  const std::vector<Painted>& painted() const { return painted_; }
  void clear() { painted_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == view_) {
      const QImage* picture = view_->image();
      if (picture && picture->width() > 16 + 24 * 18 && picture->height() > 32 && picture->cacheKey() != lastKey_) {
        lastKey_ = picture->cacheKey();
        painted_.push_back({frameNumber(*picture), clock_.nsecsElapsed()});
      }
    }
    return false;
  }

 private:
  QPointer<widgets::PainterView> view_;
  qint64 lastKey_ = 0;
  QElapsedTimer clock_ = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  std::vector<Painted> painted_;
};

widgets::PainterView* findPainter() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* view = dynamic_cast<widgets::PainterView*>(widget); view && view->isVisible()) return view;
  }
  return nullptr;
}

// CPU time (user and system) the calling thread has used, in seconds.
double threadCpuSeconds() {
  const std::string path = "/proc/self/task/" + std::to_string(gettid()) + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return 0;
  char line[1024] = {};
  const size_t read = std::fread(line, 1, sizeof(line) - 1, file);
  std::fclose(file);
  line[read] = 0;
  // After the command's closing parenthesis: state is field 3, utime and stime fields 14 and 15.
  const char* rest = std::strrchr(line, ')');
  unsigned long long utime = 0, stime = 0;
  if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
    return 0;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Figures of the measured run; false when nothing was painted or the frame numbers read do not rise.
bool report(const std::vector<PaintCounter::Painted>& painted, uint64_t peerSkipped, double uiCpuSeconds,
            const std::string& screen) {
  if (painted.size() < 2) return false;
  const double seconds = static_cast<double>(painted.back().atNs - painted.front().atNs) / 1e9;
  const uint64_t generated = painted.back().frame - painted.front().frame + 1;
  uint64_t mostHeld = 0;
  for (size_t i = 1; i < painted.size(); ++i) {
    if (painted[i].frame <= painted[i - 1].frame) {
      std::fprintf(stderr, "painted frame %zu reads frame number %llu after %llu: the pictures' numbers are unreadable\n", i,
                   static_cast<unsigned long long>(painted[i].frame), static_cast<unsigned long long>(painted[i - 1].frame));
      return false;
    }
    mostHeld = std::max<uint64_t>(mostHeld, painted[i].frame - painted[i - 1].frame);
  }
  const uint64_t skipped = generated - painted.size();
  const double perSecond = static_cast<double>(painted.size() - 1) / seconds;
  std::printf("remote window on a %s peer at %d generated frames a second, %.1f s\n", screen.c_str(),
              kFramesPerSecond, seconds);
  std::printf("painted frames per second: %.2f (target within 5 %% of %d: %s)\n", perSecond, kFramesPerSecond,
              std::abs(perSecond - kFramesPerSecond) <= 0.05 * kFramesPerSecond ? "met" : "missed");
  std::printf("skips: %llu of %llu generated (the peer found the last frame still held: %llu; replaced before "
              "painting: %llu)\n",
              static_cast<unsigned long long>(skipped), static_cast<unsigned long long>(generated),
              static_cast<unsigned long long>(std::min(peerSkipped, skipped)),
              static_cast<unsigned long long>(skipped - std::min(peerSkipped, skipped)));
  std::printf("most frames held: %llu interval(s) (target 1: %s)\n", static_cast<unsigned long long>(mostHeld),
              mostHeld <= 1 ? "met" : "missed");
  std::printf("UI thread CPU per painted frame: %.2f ms\n", uiCpuSeconds * 1000 / static_cast<double>(painted.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string screen = argc > 1 ? argv[1] : "1920x1080";
  int width = 0, height = 0;
  if (std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: %s [<width>x<height>]\n", argv[0]);
    return 2;
  }
  XvfbServer server("1920x1080x24");
  if (!server.display()) {
    std::fprintf(stderr, "Xvfb did not start within 10 s\n");
    return 1;
  }
  std::error_code error;
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("norvane-fps-" + std::to_string(getpid()));
  std::filesystem::create_directories(home, error);
  setenv("HOME", home.c_str(), 1);
  setenv("DISPLAY", server.display()->c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  kestrio::standin::control::simulatePeer({.framesPerSecond = kFramesPerSecond, .width = width, .height = height});

  std::string program = argv[0];
  std::string mode = "multi_window", windowId = "1", arguments = R"({"type":1,"id":"123456789"})";
  std::vector<char*> args{program.data(), mode.data(), windowId.data(), arguments.data(), nullptr};
  int result = 1;
  PaintCounter counter;
  QElapsedTimer clock;
  enum class Stage { waiting, warming, measuring } stage = Stage::waiting;
  qint64 warmingSince = 0;
  uint64_t skippedBefore = 0;
  double cpuBefore = 0;
  launcher::loadCoreLibrary();
  appkit::applicationMain(static_cast<int>(args.size()) - 1, args.data(), [&](appkit::Application& app) {
    launcher::loadMainInterface(app);
    clock.start();
    auto* poll = new QTimer(qApp);
    auto finish = [poll](int code) {
      poll->stop();
      std::fflush(stdout);
      QCoreApplication::exit(code);
    };
    QObject::connect(poll, &QTimer::timeout, [&, finish] {
      if (!counter.watching()) {
        if (widgets::PainterView* view = findPainter()) counter.watch(view);
      }
      const auto& painted = counter.painted();
      switch (stage) {
        case Stage::waiting:
          if (!painted.empty()) {
            stage = Stage::warming;
            warmingSince = clock.elapsed();
          } else if (std::chrono::milliseconds(clock.elapsed()) > kFirstFrameLimit) {
            std::fprintf(stderr, "the remote window painted no frame within %lld s\n",
                         static_cast<long long>(kFirstFrameLimit.count()));
            finish(1);
          }
          break;
        case Stage::warming:  // the first second settles the window's layout
          if (std::chrono::milliseconds(clock.elapsed() - warmingSince) < kWarmUp) break;
          counter.clear();
          skippedBefore = kestrio::standin::control::simulatedFrameCounts().skipped;
          cpuBefore = threadCpuSeconds();
          stage = Stage::measuring;
          break;
        case Stage::measuring:
          if (painted.empty() || std::chrono::nanoseconds(painted.back().atNs - painted.front().atNs) < kMeasured) {
            if (std::chrono::milliseconds(clock.elapsed() - warmingSince) > kWarmUp + 2 * kMeasured) {
              std::fprintf(stderr, "the remote window stopped painting\n");
              finish(1);
            }
            break;
          }
          result = report(painted, kestrio::standin::control::simulatedFrameCounts().skipped - skippedBefore,
                          threadCpuSeconds() - cpuBefore, screen)
                       ? 0
                       : 1;
          finish(result);
          break;
      }
    });
    poll->start(20);
  });
  std::filesystem::remove_all(home, error);
  return result;
}
