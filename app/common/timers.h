#pragma once
// A timer that runs its callback at once and then every period.
#include <chrono>
#include <functional>
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "engine/ui_tasks.h"

namespace common {

// The first run is scheduled for the next loop turn and happens even when the timer is cancelled before it;
// each later run starts its callback without waiting for the one before.
std::shared_ptr<engine::PeriodicTimer> periodic_immediate(QObject* context, std::chrono::milliseconds period,
                                                          std::function<QCoro::Task<>()> callback);

}  // namespace common

namespace common {

// One run after a delay, unless cancelled first; destroying it cancels it.
class OneShotTimer {
 public:
  OneShotTimer(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn);
  ~OneShotTimer() { cancel(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;
  void cancel() { *pending_ = false; }
  bool isActive() const { return *pending_; }

 private:
  std::shared_ptr<bool> pending_ = std::make_shared<bool>(true);
};

}  // namespace common
