#pragma once
// What benchmarks of the UI share: a window engine started as one desktop type, and a main that runs the
// benchmarks offscreen on the stand-in core and prints their ratios.
#include <QApplication>
#include <initializer_list>

#include <benchmark/benchmark.h>

#include "models/global_ffi.h"
#include "engine/ui_tasks.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "ratio_reporter.h"

// The program's one window, its core session started as desktopType ("main", "cm") with the window-wide
// session object; made on the first call and kept for the process.
inline engine::Engine& benchWindow(const char* desktopType) {
  static engine::ViewController* controller = [desktopType] {
    auto* made = new engine::ViewController(QStringList{}, nullptr);
    bool done = false;
    engine::spawn([](engine::Engine& e, const char* type, bool* flag) -> QCoro::Task<> {
      co_await models::platformFFI(e).init(type);
      *flag = true;
    }(made->engine(), desktopType, &done));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    models::initGlobalFFI(made->engine());
    return made;
  }();
  return controller->engine();
}

// A ratio printed after the runs: label, then the run timed over the run it is measured against; of their
// CPU times on the benchmark's thread when cpuTime is set.
struct BenchRatio {
  const char* label;
  const char* over;
  const char* under;
  bool cpuTime = false;
};

// Runs the program's benchmarks offscreen (unless a platform is set) on a fresh stand-in core, then prints
// the ratios (of CPU times with cpuTime, else of real times).
inline int runQtBenchmarks(int argc, char** argv, std::initializer_list<BenchRatio> ratios, bool cpuTime = false) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kestrio::standin::control::reset();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(cpuTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const BenchRatio& ratio : ratios) reporter.print_ratio(ratio.label, ratio.over, ratio.under, ratio.cpuTime || cpuTime);
  benchmark::Shutdown();
  return 0;
}
