// The entry the engine finds by name: runs main::main with the window's launch arguments.
#include <QtGlobal>
#include <optional>
#include <string>

#include "engine/app_entry.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "main/main.h"
#include "main/startup_failure.h"
#include "models/core_library.h"

namespace {

// A start-up that fails does not leave the UI thread's loop: the window shows why instead.
QCoro::Task<> runWindow(engine::Engine& window) {
  auto alive = engine::guard(window);
  std::optional<std::string> failure;
  try {
    QCoro::Task<> started = main::main(window, window.arguments());
    co_await alive(std::move(started));
  } catch (const models::CoreLibraryMissing& error) {
    failure = error.what();  // the binding's start-up has logged it
  } catch (const std::exception& error) {
    failure = error.what();
    qWarning("window start-up failed: %s", error.what());
  }
  if (failure) co_await alive(main::showStartupFailure(window, *failure));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void norvane_app_main(engine::Engine* window) {
  engine::spawn(runWindow(*window));
}
