// Cost of the bridge: a sync call and an async round trip through the stand-in core, beside a
// direct C function call and a bare queued hop through the event loop; prints both ratios.
#include <benchmark/benchmark.h>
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

struct Bridge {
  Bridge() : impl(bridge::symbolLookupIn(RTLD_DEFAULT), mailbox) {}
  engine::PortMailbox mailbox;
  bridge::KestrioImpl impl;
};

Bridge& window() {
  static Bridge* bridge = new Bridge;
  return *bridge;
}

extern "C" __attribute__((noinline)) size_t plainLength(const char* name, const char* locale) {
  size_t length = 0;
  while (name[length]) ++length;
  return length + (locale[0] ? 1 : 0);
}

void BM_DirectCFunctionCall(benchmark::State& state) {
  auto* volatile call = &plainLength;
  for (auto _ : state) benchmark::DoNotOptimize(call("Connect", "en"));
}
BENCHMARK(BM_DirectCFunctionCall);

void BM_SyncTranslate(benchmark::State& state) {
  auto& impl = window().impl;
  for (auto _ : state) benchmark::DoNotOptimize(impl.translate("Connect", "en"));
}
BENCHMARK(BM_SyncTranslate);

QCoro::Task<> markDone(QCoro::Task<std::string> task, bool& done) {
  benchmark::DoNotOptimize(co_await std::move(task));
  done = true;
}

void BM_QueuedEventLoopHop(benchmark::State& state) {
  QObject receiver;
  for (auto _ : state) {
    bool done = false;
    QMetaObject::invokeMethod(&receiver, [&done] { done = true; }, Qt::QueuedConnection);
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_QueuedEventLoopHop);

void BM_AsyncGetOptionRoundTrip(benchmark::State& state) {
  auto& impl = window().impl;
  for (auto _ : state) {
    bool done = false;
    (void)markDone(impl.mainGetOption("enable-abr"), done);
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_AsyncGetOptionRoundTrip);

// Keeps the time per iteration of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    printRatio("sync translate / direct C call", "BM_SyncTranslate", "BM_DirectCFunctionCall");
    printRatio("async main_get_option round trip / queued event-loop hop", "BM_AsyncGetOptionRoundTrip",
               "BM_QueuedEventLoopHop");
  }

 private:
  void printRatio(const char* label, const std::string& over, const std::string& under) const {
    const auto a = nanoseconds_.find(over);
    const auto b = nanoseconds_.find(under);
    if (a == nanoseconds_.end() || b == nanoseconds_.end() || b->second == 0) return;
    std::printf("%s: %.1f\n", label, a->second / b->second);
  }
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  kestrio_core_main();  // as the launcher does, before any window binds the core
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
