/*
 * Provides the core library's entry points for the launcher tests and records their calls in one
 * process-wide object.
 */
#include "fake_core.h"

#include <QApplication>
#include <QWidget>

namespace fake_core {
Calls& calls() {
  static Calls c;
  return c;
}
}  // namespace fake_core

extern "C" bool kestrio_core_main(void) {
  auto& c = fake_core::calls();
  ++c.coreMain;
  // Replaces the initial -1, so a count of 0 means the entry ran and found no engine view.
  c.viewsAtCoreMain = 0;
  for (auto widget : QApplication::allWidgets()) {
    if (widget->objectName() == "engineView") ++c.viewsAtCoreMain;
  }
  return true;
}

extern "C" void handle_applicationShouldOpenUntitledFile(void) { ++fake_core::calls().untitledFile; }
