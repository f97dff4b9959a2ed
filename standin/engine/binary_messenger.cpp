/*
 * Joins two messenger ends so that a send on one reaches the other's channel handler. Messages and
 * replies both pass through the Qt event queue, so a sender is never called back from inside
 * send().
 */
#include "engine/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace engine {

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {
  host_.peer_ = &app_;
  app_.peer_ = &host_;
}

// Posted to the application object because calls queued on the messenger itself are dropped with
// it.
BinaryMessenger::~BinaryMessenger() {
  // Later, once the window's teardown is over: what waits on a reply ends.
  for (auto& [id, gone] : owed_) QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(gone), Qt::QueuedConnection);
}

void BinaryMessenger::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

MessengerEnd::ReplyHandler BinaryMessenger::owe(MessengerEnd::ReplyHandler onReply, MessengerEnd::Gone onGone) {
  if (!onGone) return onReply;
  const std::uint64_t id = nextOwed_++;
  owed_.emplace(id, std::move(onGone));
  // Runs only through post(), so only while the messenger lives.
  return [this, id, onReply = std::move(onReply)](std::optional<Bytes> reply) {
    // Erased before the reply runs, so the destructor does not also report this request as gone.
    owed_.erase(id);
    if (onReply) onReply(std::move(reply));
  };
}

void MessengerEnd::setMessageHandler(const std::string& channel, Handler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

void MessengerEnd::send(const std::string& channel, Bytes message, ReplyHandler onReply, Gone onGone) {
  MessengerEnd* target = peer_;
  onReply = owner_.owe(std::move(onReply), std::move(onGone));
  owner_.post([target, channel, message = std::move(message), onReply = std::move(onReply)] {
    target->deliver(channel, message, onReply);
  });
}

void MessengerEnd::deliver(const std::string& channel, const Bytes& message, ReplyHandler onReply) {
  auto it = handlers_.find(channel);
  if (it == handlers_.end()) {
    // An unhandled channel still answers, with an empty optional, which settles the owed entry
    // too.
    if (onReply) owner_.post([onReply] { onReply(std::nullopt); });
    return;
  }
  QPointer<BinaryMessenger> owner(&owner_);
  // Shared by all copies of the reply callback, so only the first answer counts. The QPointer
  // covers a handler that answers after the messenger is destroyed.
  auto answered = std::make_shared<bool>(false);
  Handler handler = it->second;  // the handler may replace itself while it runs
  handler(message, [owner, onReply, answered](Bytes reply) {
    if (*answered || !owner) return;
    *answered = true;
    if (onReply) owner->post([onReply, reply = std::move(reply)] { onReply(reply); });
  });
}

}  // namespace engine
