/*
 * Queues the messages of one port and resumes the coroutine waiting for them.
 */
#include "generated_bridge/reply_port.h"

#include <utility>

#include "engine/lifetime_guard.h"

namespace bridge {

ReplyPort::ReplyPort(engine::PortMailbox& mailbox, Mode mode)
    : mode_(mode),
      port_(mailbox, [this](engine::PortValue message) { receive(std::move(message)); }, [this] { windowGone(); }) {}

void ReplyPort::receive(engine::PortValue message) {
  if (mode_ == Mode::OneShot) port_.close();
  received_.push_back(std::move(message));
  // The handle is cleared before resuming, because the resumed coroutine may await again and store
  // a new one.
  if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
}

void ReplyPort::windowGone() {
  windowGone_ = true;
  if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
}

engine::PortValue ReplyPort::NextMessage::await_resume() {
  // Messages already queued are still delivered after the window has gone.
  if (port_.received_.empty()) throw engine::OwnerGone{};
  engine::PortValue message = std::move(port_.received_.front());
  port_.received_.pop_front();
  return message;
}

}  // namespace bridge
