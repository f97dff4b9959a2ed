#pragma once
// A reply port of one core call with the messages it received, awaited by the calling coroutine.
#include <coroutine>
#include <deque>

#include "engine/native_port_mailbox.h"

namespace bridge {

class ReplyPort {
 public:
  enum class Mode { OneShot, Stream };

  ReplyPort(engine::PortMailbox& mailbox, Mode mode);
  ReplyPort(const ReplyPort&) = delete;
  ReplyPort& operator=(const ReplyPort&) = delete;

  NativePortId id() const { return port_.id(); }
  void close() { port_.close(); }

  class NextMessage {
   public:
    explicit NextMessage(ReplyPort& port) : port_(port) {}
    bool await_ready() const noexcept { return !port_.received_.empty() || port_.windowGone_; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { port_.waiter_ = waiter; }
    engine::PortValue await_resume();

   private:
    ReplyPort& port_;
  };

  // The next message, in arrival order; waits on the window's event loop until one comes. Once the
  // window has gone with no message left, the waiting coroutine ends with engine::OwnerGone.
  NextMessage next() { return NextMessage(*this); }

 private:
  void receive(engine::PortValue message);
  void windowGone();

  Mode mode_;
  std::deque<engine::PortValue> received_;
  std::coroutine_handle<> waiter_;
  bool windowGone_ = false;
  engine::ReceivePort port_;
};

}  // namespace bridge
