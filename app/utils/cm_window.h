#pragma once
// The connection-manager window shown and hidden: at start-up it is prepared once, later calls only toggle it.
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace utils {

QCoro::Task<> showCmWindow(engine::Engine& window, bool isStartup = false);
QCoro::Task<> hideCmWindow(engine::Engine& window, bool isStartup = false);

}  // namespace utils
