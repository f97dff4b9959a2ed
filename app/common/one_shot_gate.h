#pragma once
// A gate that opens once; coroutines that await it go on at the next loop turn after it opened (at once when
// it is already open). Shared by who opens it and who waits.
#include <coroutine>
#include <memory>
#include <vector>

namespace common {

class OneShotGate {
 public:
  bool isOpen() const { return open_; }
  void open();

  struct Awaiter {
    std::shared_ptr<OneShotGate> gate;
    bool await_ready() const noexcept { return !gate || gate->open_; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
  };

 private:
  bool open_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};

// Awaits the gate; a null gate is open.
inline OneShotGate::Awaiter passing(std::shared_ptr<OneShotGate> gate) { return {std::move(gate)}; }

}  // namespace common
