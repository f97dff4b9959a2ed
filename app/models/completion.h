#pragma once
// A one-shot completion: finished once, with a value or an error text; its waiters go on at the next loop turn.
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/dialog_manager.h"

namespace models {

template <typename T>
class Completion {
 public:
  bool completed() const { return state_->value.has_value() || state_->error.has_value(); }
  void complete(T value) {
    if (completed()) return;
    state_->value = std::move(value);
    resume();
  }
  void fail(std::string error) {
    if (completed()) return;
    state_->error = std::move(error);
    resume();
  }
  // The value, or std::runtime_error with the error text.
  QCoro::Task<T> wait() const { return waitOn(state_); }

 private:
  struct State {
    std::optional<T> value;
    std::optional<std::string> error;
    std::vector<std::coroutine_handle<>> waiters;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->value || state->error; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };
  static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
    co_await Awaiter{state};
    if (state->error) throw std::runtime_error(*state->error);
    co_return *state->value;
  }
  void resume() {
    auto waiters = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto handle : waiters) common::detail::postResumeOnLoop(handle);
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace models
