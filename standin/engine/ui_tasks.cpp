#include "engine/ui_tasks.h"

#include <QMetaObject>

namespace engine {

void post(QObject* context, std::function<void()> fn) {
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void singleShot(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn) {
  QTimer::singleShot(delay, context, std::move(fn));
}

PeriodicTimer::PeriodicTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> fn)
    : timer_(new QTimer(context)) {
  timer_->setInterval(period);
  QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fn));
  timer_->start();
}

PeriodicTimer::~PeriodicTimer() { cancel(); }

void PeriodicTimer::cancel() {
  if (!timer_) return;
  timer_->stop();
  timer_->deleteLater();
  timer_ = nullptr;
}

}  // namespace engine
