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
