// The entry the engine finds by name: runs main::main with the window's launch arguments.
#include <QtGlobal>

#include "engine/app_entry.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "main/main.h"

namespace {

// A start-up that fails (a core call without the core library, an error of the core) logs the error's
// text; the window stays as far as it came and the process goes on.
QCoro::Task<> runWindow(engine::Engine& window) {
  try {
    QCoro::Task<> started = main::main(window, window.arguments());
    co_await started;
  } catch (const std::exception& error) {
    qWarning("window start-up failed: %s", error.what());
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void norvane_app_main(engine::Engine* window) {
  engine::spawn(runWindow(*window));
}
