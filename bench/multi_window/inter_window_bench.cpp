// A call from the main window to a sub-window and back, beside a call from the main window to one of its
// own plug-ins over a method channel; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <QApplication>
#include <memory>

#include "engine/method_channel.h"
#include "engine/plugins/channel_plugin.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/window_size_plugin.h"
#include "engine/view_controller.h"
#include "utils/inter_window.h"

namespace {

// Times two kinds of call that start in the main window, each iteration pumping the event loop
// until its own reply has set a flag, so one call is in flight at a time. Windows registers the
// plug-ins, has one of them create a sub-window and gives that window a handler with a fixed
// answer. Both benchmarks share this setup through windows(), which builds it on first use; the
// QApplication must exist by then, so main creates it before running them.
struct Windows {
  Windows() : main(QStringList{}, nullptr) {
    engine::registerPlugin<engine::MultiWindowPlugin>(main.registrarForPlugin(engine::MultiWindowPlugin::kName));
    engine::registerPlugin<engine::WindowSizePlugin>(main.registrarForPlugin(engine::WindowSizePlugin::kName));
    engine::MethodChannel channel(main.engine().appMessenger(), engine::channels::kMultiWindow);
    // The constructor stays in the loop below until this reply has set subId, so the captured this
    // and the local channel outlive the call. 0 means that no window has been reported yet.
    channel.invokeMethod("createWindow", "{}", [this](engine::MethodReply reply) { subId = *reply.value.asInt(); });
    while (subId == 0) QCoreApplication::processEvents();
    // What a remote window answers while the pointer moves: its coordinates as a JSON text.
    engine::Engine& sub = engine::MultiWindowPlugin::controllerOf(subId)->engine();
    // Answers any method at once with the same text, so the time measured is that of the way there
    // and back.
    utils::setInterWindowHandler(sub, &sub, [](std::string, engine::EncodableValue, int64_t) -> QCoro::Task<engine::EncodableValue> {
                                   co_return std::string(R"({"windowRect":{"l":0,"t":0,"r":1300,"b":740}})");
                                 });
  }
  engine::ViewController main;
  int64_t subId = 0;
};

// Never deleted: an ordinary static would be destroyed after main returns, when the QApplication
// is already gone.
Windows& windows() {
  static Windows* w = new Windows;
  return *w;
}

// The caller drops the task, and the coroutine still runs to its end. It writes through done after
// resuming, so the caller must keep that flag alive until it is set.
QCoro::Task<> interWindowCall(engine::Engine* main, int64_t target, bool* done) {
  engine::EncodableValue answer = co_await utils::invokeWindow(*main, target, "remote_window_coords", "");
  benchmark::DoNotOptimize(answer);
  *done = true;
}

void BM_InterWindowCallRoundTrip(benchmark::State& state) {
  Windows& w = windows();
  for (auto _ : state) {
    bool done = false;
    (void)interWindowCall(&w.main.engine(), w.subId, &done);
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_InterWindowCallRoundTrip);

void BM_SameWindowPluginCall(benchmark::State& state) {
  Windows& w = windows();
  // Made once outside the loop, so the time holds the call and its reply but not the channel's
  // setup.
  engine::MethodChannel channel(w.main.engine().appMessenger(), engine::channels::kWindowSize);
  for (auto _ : state) {
    bool done = false;
    // The callback holds a reference to this iteration's flag, which the wait below keeps in scope
    // until the reply arrives.
    channel.invokeMethod("getWindowInfo", {}, [&done](engine::MethodReply reply) {
      benchmark::DoNotOptimize(reply);
      done = true;
    });
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_SameWindowPluginCall);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which reads it when constructed; it replaces any platform set in
  // the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both sides wait by the same polling loop, so the ratio shows how many times dearer the trip
  // through the other window is.
  reporter.print_ratio("inter-window call / same-window plug-in call", "BM_InterWindowCallRoundTrip",
                       "BM_SameWindowPluginCall");
  benchmark::Shutdown();
  return 0;
}
