#pragma once
// Awaits a value that a callback hands over later; the coroutine resumes where the callback runs.
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

template <typename T>
class CallbackAwaiter {
 public:
  using Deliver = std::function<void(T)>;
  explicit CallbackAwaiter(std::function<void(Deliver)> start) : start_(std::move(start)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    auto state = state_;
    start_([state, handle](T value) {
      if (state->value) return;  // a second delivery is ignored
      state->value = std::move(value);
      handle.resume();
    });
  }
  T await_resume() { return std::move(*state_->value); }

 private:
  struct State {
    std::optional<T> value;
  };
  std::function<void(Deliver)> start_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace engine
