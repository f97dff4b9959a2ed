// Cost of the bridge: a sync call and an async round trip through the stand-in core, beside a
// direct C function call and a bare queued hop through the event loop; prints both ratios.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <dlfcn.h>

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "engine/native_port_mailbox.h"
#include "generated_bridge/kestrio_impl.h"
#include "libkestrio/kestrio_abi.h"

namespace {

// The member order matters: impl is constructed with the mailbox, so the mailbox must be declared
// first. Destruction runs in reverse, and impl goes before the mailbox.
struct Bridge {
  // RTLD_DEFAULT searches the symbols already loaded in this process, so no library path is
  // needed.
  Bridge() : impl(bridge::symbolLookupIn(RTLD_DEFAULT), mailbox) {}
  engine::PortMailbox mailbox;
  bridge::KestrioImpl impl;
};

// Created by the first benchmark that needs it, hence after main has started the core. It is never
// deleted, so no destructor runs once the application object is gone.
Bridge& window() {
  static Bridge* bridge = new Bridge;
  return *bridge;
}

// Kept out of line so that a real call is measured. For "Connect" and "en" it returns 7 + 1 = 8.
extern "C" __attribute__((noinline)) size_t plainLength(const char* name, const char* locale) {
  size_t length = 0;
  while (name[length]) ++length;
  return length + (locale[0] ? 1 : 0);
}

void BM_DirectCFunctionCall(benchmark::State& state) {
  // The pointer is volatile and so is read again for each call; the compiler cannot tie it to
  // plainLength and fold the result.
  auto* volatile call = &plainLength;
  for (auto _ : state) benchmark::DoNotOptimize(call("Connect", "en"));
}
BENCHMARK(BM_DirectCFunctionCall);

void BM_SyncTranslate(benchmark::State& state) {
  auto& impl = window().impl;
  for (auto _ : state) benchmark::DoNotOptimize(impl.translate("Connect", "en"));
}
BENCHMARK(BM_SyncTranslate);

// The task is moved into the coroutine's frame and lives there until it finishes. The flag is only
// referenced, so the caller must keep it alive until it turns true.
QCoro::Task<> markDone(QCoro::Task<std::string> task, bool& done) {
  benchmark::DoNotOptimize(co_await std::move(task));
  done = true;
}

void BM_QueuedEventLoopHop(benchmark::State& state) {
  QObject receiver;
  for (auto _ : state) {
    bool done = false;
    // Queued, so the lambda runs only when processEvents delivers it. A direct call on this same
    // thread would set the flag at once and leave no hop to measure.
    QMetaObject::invokeMethod(&receiver, [&done] { done = true; }, Qt::QueuedConnection);
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_QueuedEventLoopHop);

void BM_AsyncGetOptionRoundTrip(benchmark::State& state) {
  auto& impl = window().impl;
  for (auto _ : state) {
    // Stays valid for markDone because the iteration cannot end before the flag is set. The wait
    // spins on processEvents just as the queued hop does, so both sides of the ratio wait the same
    // way.
    bool done = false;
    (void)markDone(impl.mainGetOption("enable-abr"), done);
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_AsyncGetOptionRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // Set before the core starts, so code that looks up HOME finds an empty temporary directory
  // instead of the user's own.
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  kestrio_core_main();  // as the launcher does, before any window binds the core
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("sync translate / direct C call", "BM_SyncTranslate", "BM_DirectCFunctionCall");
  reporter.print_ratio("async main_get_option round trip / queued event-loop hop",
                       "BM_AsyncGetOptionRoundTrip", "BM_QueuedEventLoopHop");
  benchmark::Shutdown();
  return 0;
}
