// The entry the engine finds by name: runs main::main with the window's launch arguments.
#include "engine/app_entry.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "main/main.h"

extern "C" __attribute__((visibility("default"))) void norvane_app_main(engine::Engine* window) {
  engine::spawn(main::main(*window, window->arguments()));
}
