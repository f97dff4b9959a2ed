// The remote window as the program opens it ("Norvane multi_window 1 '{"type":1,"id":"123456789"}'"), on an
// X server of its own, with the simulated peer generating 1920 x 1080 frames (or the size given as the first
// argument, e.g. 3840x2160) 60 times a second. For 10 s from one second after the first painted frame it counts
// the frames the window paints and prints:
//   painted frames per second (target: within 5 % of 60),
//   skips: generated frames never painted, split into those the peer dropped because the UI still held the
//     previous one and those the UI decoded but replaced before painting,
//   the most frames held: the longest a painted frame stayed the newest on screen, in generator intervals
//     (target: 1, no frame held longer than one interval),
//   the UI thread's CPU time per painted frame (from /proc/self/task/<ui thread>/stat), and the whole process's
//     (every thread but the one the simulated peer draws on, Qt's pooled painting threads among them),
//   then, with the 4K (or given) session still streaming, 10 more remote windows opened one after another (each
//     once the last showed its first picture and a second passed; their peers send 640 x 360 pictures once a
//     second): the session's frames skipped over those due while they open (target at most 2 %), and the most
//     skipped around one window's opening, from its request to half a second after its first picture (target 2);
//     the windows are closed again,
//   the floor, measured next in the same process with the peer off: a frame of the same size copied once into the
//     shown picture, as the program copies it, and painted by a bare widget of the view's size, scale and filter,
//     60 times a second; and the whole process's CPU per frame over the floor's (target: within 1.5).
// Each picture of the simulated peer carries its frame number in binary, which tells which ticks reached the
// screen. Not a test: build with the rest (target remote_window_fps_bench) and run
//   build/bench/remote_view/remote_window_fps_bench 2>/dev/null   (stderr has the program's own log)
// It starts Xvfb itself (Debian's xvfb package) on a free display, with a fresh HOME, and stops both at the end;
// every wait is bounded, and it exits with 1 when the window shows no frame within 20 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "appkit/application.h"
#include "common/common.h"
#include "common/widgets/image_painter.h"
#include "core_entries.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/ui_tasks.h"
#include "libkestrio/simulated_peer.h"
#include "models/platform_model.h"
#include "utils/image.h"
#include "utils/multi_window_manager.h"
#include "xvfb_server.h"
#include "main_interface.h"

namespace {

constexpr int kFramesPerSecond = 60;
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kFirstFrameLimit = std::chrono::seconds(20);
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr int kOpenedWindows = 10;
constexpr auto kBetweenWindows = std::chrono::seconds(1);
constexpr auto kAfterFirstPicture = std::chrono::milliseconds(500);
constexpr auto kWindowLimit = std::chrono::seconds(20);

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
  widgets::PainterView* view() const { return view_; }
  qint64 nowNs() const { return clock_.nsecsElapsed(); }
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

// Whether the newest sub-window's frame painter shows a picture (its widgets only: looking through every window's
// would take the UI thread's time from the streaming session).
bool newestWindowShowsPicture() {
  const std::vector<int64_t> ids = engine::MultiWindowPlugin::subWindowIds();
  engine::ViewController* newest = ids.empty() ? nullptr : engine::MultiWindowPlugin::controllerOf(ids.back());
  if (!newest || !newest->view()) return false;
  for (QWidget* widget : newest->view()->findChildren<QWidget*>()) {
    auto* view = dynamic_cast<widgets::PainterView*>(widget);
    if (view && view->isVisible() && view->image() && !view->image()->isNull()) return true;
  }
  return false;
}

// The frames of the streaming session due and skipped from a time on (to another, when given): due are the frame
// numbers that went by since the last one painted before, skipped those of them never painted.
struct Skips {
  uint64_t due = 0;
  uint64_t skipped = 0;
};
Skips skipsBetween(const std::vector<PaintCounter::Painted>& painted, qint64 fromNs,
                   qint64 toNs = std::numeric_limits<qint64>::max()) {
  const auto first = std::find_if(painted.begin(), painted.end(), [&](const auto& p) { return p.atNs >= fromNs; });
  const auto end = std::find_if(first, painted.end(), [&](const auto& p) { return p.atNs > toNs; });
  if (first == painted.begin() || first == end) return {};
  const uint64_t due = std::prev(end)->frame - std::prev(first)->frame;
  const auto count = static_cast<uint64_t>(end - first);
  return {due, due - std::min(due, count)};
}

// Ten more remote windows, opened one after another from the streaming window's own registry.
class WindowOpener {
 public:
  explicit WindowOpener(engine::Engine& window) : window_(window) {}

  // Tabs off, so that each session opens a window of its own.
  void switchTabsOff() {
    engine::spawn(models::platformFFI(window_).ffiBind().mainSetLocalOption("enable-open-new-connections-in-tabs", "N"));
  }
  bool tabsOff() { return !common::mainGetLocalBoolOptionSync(window_, "enable-open-new-connections-in-tabs"); }

  void open(int index) {
    engine::spawn([](utils::KestrioMultiWindowManager* manager, std::string peer) -> QCoro::Task<> {
      co_await manager->newRemoteDesktop(peer, utils::SessionRequest{});
    }(&utils::kestrioWinManager(window_), std::to_string(200000000 + index)));
  }

  void closeAll() { engine::spawn(utils::kestrioWinManager(window_).closeAllSubWindows()); }

 private:
  engine::Engine& window_;
};

// CPU time (user and system) a thread of this process has used, in seconds; its name in name.
double taskCpuSeconds(const std::string& task, std::string* name = nullptr) {
  const std::string path = "/proc/self/task/" + task + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return 0;
  char line[1024] = {};
  const size_t read = std::fread(line, 1, sizeof(line) - 1, file);
  std::fclose(file);
  line[read] = 0;
  // The name stands in parentheses; after them, state is field 3, utime and stime fields 14 and 15.
  const char* open = std::strchr(line, '(');
  const char* rest = std::strrchr(line, ')');
  if (name && open && rest) *name = std::string(open + 1, rest);
  unsigned long long utime = 0, stime = 0;
  if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
    return 0;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds() { return taskCpuSeconds(std::to_string(gettid())); }

// CPU time of every thread of the process but the simulated peer's (threads that ended are not counted).
double programCpuSeconds() {
  double total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string name;
    const double seconds = taskCpuSeconds(entry.path().filename().string(), &name);
    if (name != kestrio::standin::kSimulatedPeerThreadName) total += seconds;
  }
  return total;
}

// The floor: a frame copied once out of the core's memory into the shown picture, as the program copies it, and
// painted at the view's scale and filter by a bare widget of the view's size.
class BareView : public QWidget {
 public:
  BareView(QSize frame, const widgets::PainterView& like)
      : core_(static_cast<size_t>(frame.width()) * frame.height() * 4),
        size_(frame),
        picture_(frame, QImage::Format_RGB32),
        painter_(like.painter()) {
    for (size_t i = 0; i < core_.size(); ++i) core_[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7 + i / 4096);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(like.size());
  }
  void frame() {
    if (auto copied = image::decodePixelsInto(picture_, core_, size_.width(), size_.height(), image::PixelFormat::bgra8888)) {
      picture_ = std::move(*copied);
    }
    update();
  }
  int painted() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          widgets::ImagePainter::filterQuality(painter_.scale) != widgets::ImagePainter::FilterQuality::none);
    painter.translate(painter_.x, painter_.y);
    painter.scale(painter_.scale, painter_.scale);
    painter.drawImage(QPointF(0, 0), picture_);
    ++painted_;
  }

 private:
  std::vector<uint8_t> core_;
  QSize size_;
  QImage picture_;
  widgets::ImagePainter painter_;
  int painted_ = 0;
};

// Figures of the measured run; false when nothing was painted or the frame numbers read do not rise.
bool report(const std::vector<PaintCounter::Painted>& painted, uint64_t peerSkipped, double uiCpuSeconds,
            double programCpu, const std::string& screen) {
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
  std::printf("process CPU per painted frame (all but the peer's thread): %.2f ms\n",
              programCpu * 1000 / static_cast<double>(painted.size()));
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
  enum class Stage { waiting, warming, measuring, opening, closing, floor } stage = Stage::waiting;
  qint64 warmingSince = 0;
  uint64_t skippedBefore = 0;
  double cpuBefore = 0;
  double programBefore = 0;
  double programPerFrame = 0;
  std::unique_ptr<WindowOpener> opener;
  int opened = 0;            // windows asked for
  bool awaitingPicture = false;
  int pollsAwaiting = 0;     // the new window is looked at every fifth poll
  qint64 openingSinceNs = 0;  // the stage's start, then each window's request, on the counter's clock
  qint64 shownAtNs = 0;       // the last window's first picture
  std::vector<std::pair<qint64, qint64>> openings;  // each window's request and first picture
  std::unique_ptr<BareView> bare;
  QTimer* floorFrames = nullptr;
  int floorFramesBefore = -1;
  double floorCpuBefore = 0;
  launcher::loadCoreLibrary();
  appkit::applicationMain(static_cast<int>(args.size()) - 1, args.data(), [&](appkit::Application& app) {
    launcher::loadMainInterface(app);
    clock.start();
    auto* poll = new QTimer(qApp);
    auto finish = [poll, &bare](int code) {
      poll->stop();
      bare.reset();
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
          programBefore = programCpuSeconds();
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
          {
            const double program = programCpuSeconds() - programBefore;
            if (!report(painted, kestrio::standin::control::simulatedFrameCounts().skipped - skippedBefore,
                        threadCpuSeconds() - cpuBefore, program, screen)) {
              finish(1);
              break;
            }
            programPerFrame = program / static_cast<double>(painted.size());
          }
          // The peers of the windows opened next send small pictures once a second; the session keeps its own.
          kestrio::standin::control::simulatePeer({.framesPerSecond = 1, .width = 640, .height = 360});
          opener = std::make_unique<WindowOpener>(engine::MultiWindowPlugin::controllerOf(1)->engine());
          opener->switchTabsOff();
          openingSinceNs = counter.nowNs();
          shownAtNs = openingSinceNs;
          stage = Stage::opening;
          break;
        case Stage::opening: {
          const qint64 now = counter.nowNs();
          if (awaitingPicture) {
            if (++pollsAwaiting % 5 == 0 && newestWindowShowsPicture()) {
              openings.emplace_back(openingSinceNs, now);
              shownAtNs = now;
              awaitingPicture = false;
            } else if (std::chrono::nanoseconds(now - openingSinceNs) > kWindowLimit) {
              std::fprintf(stderr, "window %d showed no picture within %lld s\n", opened + 1,
                           static_cast<long long>(kWindowLimit.count()));
              finish(1);
            }
            break;
          }
          if (std::chrono::nanoseconds(now - shownAtNs) < kBetweenWindows || !opener->tabsOff()) break;
          if (opened < kOpenedWindows) {
            opener->open(opened++);
            openingSinceNs = now;
            awaitingPicture = true;
            break;
          }
          const Skips all = skipsBetween(painted, openings.front().first);
          uint64_t mostAroundOne = 0;
          for (const auto& [asked, shown] : openings) {
            const qint64 until = shown + std::chrono::nanoseconds(kAfterFirstPicture).count();
            mostAroundOne = std::max(mostAroundOne, skipsBetween(painted, asked, until).skipped);
          }
          const double percent = all.due ? 100.0 * static_cast<double>(all.skipped) / static_cast<double>(all.due) : 100;
          const std::string name = screen == "3840x2160" ? "4K" : screen;
          std::printf("opening %d windows while a %s session streams: %llu of %llu frames due skipped, %.2f %% "
                      "(target at most 2 %%: %s); most around one window: %llu (target 2: %s)\n",
                      kOpenedWindows, name.c_str(), static_cast<unsigned long long>(all.skipped),
                      static_cast<unsigned long long>(all.due), percent, all.due && percent <= 2 ? "met" : "missed",
                      static_cast<unsigned long long>(mostAroundOne), mostAroundOne <= 2 ? "met" : "missed");
          std::fflush(stdout);
          opener->closeAll();
          clock.restart();
          stage = Stage::closing;
          break;
        }
        case Stage::closing:
          if (engine::MultiWindowPlugin::subWindowIds().size() > 1) {
            if (std::chrono::milliseconds(clock.elapsed()) > kWindowLimit) {
              std::fprintf(stderr, "the opened windows did not close\n");
              finish(1);
            }
            break;
          }
          kestrio::standin::stopSimulatedPeer();
          bare = std::make_unique<BareView>(QSize(width, height), *counter.view());
          bare->show();
          floorFrames = new QTimer(qApp);
          QObject::connect(floorFrames, &QTimer::timeout, [&] { bare->frame(); });
          floorFrames->start(1000 / kFramesPerSecond);
          clock.restart();
          stage = Stage::floor;
          break;
        case Stage::floor:  // a second to settle, then as long as the window was measured
          if (std::chrono::milliseconds(clock.elapsed()) < kWarmUp) break;
          if (floorFramesBefore < 0) {
            floorFramesBefore = bare->painted();
            floorCpuBefore = programCpuSeconds();
            break;
          }
          if (std::chrono::milliseconds(clock.elapsed()) < kWarmUp + kMeasured) break;
          {
            floorFrames->stop();
            const int frames = bare->painted() - floorFramesBefore;
            if (frames <= 0) {
              std::fprintf(stderr, "the bare widget painted nothing\n");
              finish(1);
              break;
            }
            const double floor = (programCpuSeconds() - floorCpuBefore) / frames;
            std::printf("floor (one copy and a bare paint, %d frames): %.2f ms a frame\n", frames, floor * 1000);
            std::printf("process CPU per frame / floor: %.2f (target within 1.5: %s)\n", programPerFrame / floor,
                        programPerFrame <= 1.5 * floor ? "met" : "missed");
            result = 0;
            finish(result);
          }
          break;
      }
    });
    poll->start(20);
  });
  std::filesystem::remove_all(home, error);
  return result;
}
