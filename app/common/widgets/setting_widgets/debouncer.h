#pragma once
// Reports a value once it has rested for a delay: equal values are ignored, a new one restarts the wait.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/ui_tasks.h"

namespace setting_widgets {

template <typename T>
class Debouncer {
 public:
  // The wait runs while context lives.
  Debouncer(QObject* context, std::chrono::milliseconds delay, T initial, std::function<void(T)> onSettled)
      : state_(std::make_shared<State>(State{context, delay, std::move(initial), std::move(onSettled), 0})) {}
  ~Debouncer() { cancel(); }
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  const T& value() const { return state_->value; }

  void setValue(T value) {
    if (value == state_->value) return;
    state_->value = std::move(value);
    const unsigned generation = ++state_->generation;
    std::weak_ptr<State> weak = state_;
    engine::singleShot(state_->context, state_->delay, [weak, generation] {
      auto state = weak.lock();
      if (!state || state->generation != generation || !state->onSettled) return;
      state->onSettled(state->value);
    });
  }

  // Drops a pending report.
  void cancel() { ++state_->generation; }

  // Takes value as the last one without reporting it; drops a pending report.
  void reset(T value) {
    cancel();
    state_->value = std::move(value);
  }

 private:
  struct State {
    QPointer<QObject> context;
    std::chrono::milliseconds delay;
    T value;
    std::function<void(T)> onSettled;
    unsigned generation;
  };
  std::shared_ptr<State> state_;
};

}  // namespace setting_widgets
