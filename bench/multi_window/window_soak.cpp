// The real program's main window (offscreen unless a display is given) opens and closes 10 remote windows and
// then 10 tabs in one window, five rounds, and prints the resident size after the first window closed and after
// each round beside the bytes the allocator has handed out and not had back. The process's allocator is left as
// the program leaves it.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/multi_window_manager.h"
#include "main_window.h"

namespace {

constexpr int kRounds = 5;
constexpr int kSessions = 10;
// Longer than the program waits after a window hides before it gives freed memory back.
constexpr std::chrono::milliseconds kSettled(1500);

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void pumpFor(std::chrono::milliseconds time) {
  pumpUntil([] { return false; }, time);
}

// Runs the action from the event loop, as a click does: what it drops with deleteLater is deleted by the
// next pump (deferred deletes posted outside any event wait for an event loop that never starts here).
void act(const std::function<void()>& action) {
  bool ran = false;
  engine::post(qApp, [&] {
    action();
    ran = true;
  });
  pumpUntil([&] { return ran; });
}

double heapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QWidget* windowOf(int64_t id) {
  engine::ViewController* controller = engine::MultiWindowPlugin::controllerOf(id);
  return controller && controller->view() ? controller->view()->window() : nullptr;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "window_soak: %s\n", what.c_str());
  std::exit(1);
}

class Soak {
 public:
  explicit Soak(engine::Engine& main) : main_(main), manager_(utils::kestrioWinManager(main)) {}

  void setTabs(bool on) {
    engine::spawn(models::platformFFI(main_).ffiBind().mainSetLocalOption("enable-open-new-connections-in-tabs",
                                                                         on ? "" : "N"));
    if (!pumpUntil([&] { return common::mainGetLocalBoolOptionSync(main_, "enable-open-new-connections-in-tabs") == on; }))
      fail("the tabs option did not change");
  }

  void open(const std::string& peer) {
    bool done = false;
    engine::spawn([](utils::KestrioMultiWindowManager* m, std::string p, bool* d) -> QCoro::Task<> {
      co_await m->newRemoteDesktop(p, utils::SessionRequest{});
      *d = true;
    }(&manager_, peer, &done));
    if (!pumpUntil([&] { return done; })) fail("no session for " + peer);
  }

  // Ten peers, each in a window of its own, then each window closed by its close button.
  void windowsRound(int round) { windows(round, kSessions); }

  // count peers, each in a window of its own, then each window closed by its close button.
  void windows(int round, int count) {
    setTabs(false);
    for (int i = 0; i < count; ++i) open(peerId(round, i));
    pumpFor(std::chrono::milliseconds(500));
    for (int64_t id : manager_.remoteDesktopWindows) {
      QWidget* window = windowOf(id);
      if (window && window->isVisible()) act([window] { window->close(); });
    }
    if (!pumpUntil([&] { return manager_.activeWindows == std::vector<int64_t>{0}; })) fail("windows stayed shown");
  }

  // Ten peers as tabs of one window, then each tab closed.
  void tabsRound(int round) {
    setTabs(true);
    for (int i = 0; i < kSessions; ++i) open(peerId(round, i));
    pumpFor(std::chrono::milliseconds(500));
    for (int64_t id : manager_.remoteDesktopWindows) {
      engine::ViewController* controller = engine::MultiWindowPlugin::controllerOf(id);
      auto tabs = controller ? common::windowTabController(controller->engine()) : nullptr;
      while (tabs && tabs->length() > 0) act([&] { tabs->closeBy(tabs->state.get().tabs.front().key); });
    }
    if (!pumpUntil([&] { return manager_.activeWindows == std::vector<int64_t>{0}; })) fail("tab windows stayed shown");
  }

 private:
  static std::string peerId(int round, int i) { return std::to_string(100000000 + round * 100 + i); }
  engine::Engine& main_;
  utils::KestrioMultiWindowManager& manager_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("Norvane");
  launcher::MainWindow window(QRect(100, 100, 800, 600));
  window.awakeFromNib();
  engine::Engine& main = window.contentViewController()->engine();
  auto& manager = utils::kestrioWinManager(main);
  if (!pumpUntil([&] { return !manager.activeWindowListeners.empty() && !manager.activeWindows.empty(); })) {
    fail("the main window did not start");
  }
  std::printf("start: %.1f MB (heap in use %.1f MB)\n", residentMb(), heapInUseMb());
  Soak soak(main);
  soak.windows(0, 1);
  pumpFor(kSettled);
  const double firstClosed = residentMb();
  std::printf("first window closed: %.1f MB (heap in use %.1f MB)\n", firstClosed, heapInUseMb());
  for (int round = 1; round <= kRounds; ++round) {
    soak.windowsRound(round);
    soak.tabsRound(round);
    pumpFor(kSettled);
    std::printf("round %d: %.1f MB (%+.1f MB from the first window closed; heap in use %.1f MB)\n", round,
                residentMb(), residentMb() - firstClosed, heapInUseMb());
    std::fflush(stdout);
  }
  return 0;
}
