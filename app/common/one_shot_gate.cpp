/*
 * Queues each waiting coroutine on the application's event loop, so that none runs inside the
 * opener's call.
 */
#include "common/one_shot_gate.h"

#include <QCoreApplication>
#include <utility>

namespace common {

void OneShotGate::open() {
  if (open_) return;
  open_ = true;
  for (auto handle : std::exchange(waiters_, {})) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
}

}  // namespace common
