#pragma once
// Starting and stopping the background service by the option "stop-service", and the administrator request.
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace common {

// An installed program asks for administrator rights first; a refused request changes nothing.
QCoro::Task<> start_service(engine::Engine& window, bool isStart);
// Asks for administrator rights, shows the main window again (the system's dialog may hide it) and answers
// the core's answer.
QCoro::Task<bool> callMainCheckSuperUserPermission(engine::Engine& window);

}  // namespace common
