#pragma once
// Plug-in registration: the sixteen plug-ins of the main window and the eleven of every sub-window.
#include "engine/view_controller.h"

namespace launcher {
void RegisterGeneratedPlugins(engine::ViewController& registry);
void RegisterSubWindowPlugins(engine::ViewController& registry);
}  // namespace launcher
