/*
 * Keeps one open flag per window and resizes the window to match; show goes through toggle only
 * while the flag is false, so repeated calls change nothing.
 */
#include "desktop/pages/cm_side_page.h"

#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "main/window_manager.h"

namespace desktop::cm_side_page {
namespace {

struct SidePageState {
  engine::Observable<bool> open{false};
};

}  // namespace

engine::Observable<bool>& isOpen(engine::Engine& window) { return window.global<SidePageState>().open; }

void toggle(engine::Engine& window) {
  auto& open = isOpen(window);
  open.set(!open.get());
  // The flag is already flipped here, so get() returns the new state.
  engine::spawn(main::WindowManager(window).setSize(open.get() ? kWideWidth : kNarrowWidth, kHeight));
}

void show(engine::Engine& window) {
  if (!isOpen(window).get()) toggle(window);
}

}  // namespace desktop::cm_side_page
