#pragma once
// Waiting for a task at most a given time, on the engine's clock.
#include <chrono>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

namespace utils {

struct TimedOut : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Waits for the task at most `limit`, then throws TimedOut with the message; the task itself runs on. The
// timer of the bound stops when the task ends first.
QCoro::Task<> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit, std::string message);

}  // namespace utils
