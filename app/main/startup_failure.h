#pragma once
// What a window shows when its start-up failed (a core call without the core library, an error of the core).
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace main {

// Puts a page with the application's name and the error's text into the window and shows it.
QCoro::Task<> showStartupFailure(engine::Engine& window, std::string error);

}  // namespace main
