#include "engine/binary_messenger.h"

#include <QMetaObject>

namespace engine {

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {
  host_.peer_ = &app_;
  app_.peer_ = &host_;
}

void BinaryMessenger::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void MessengerEnd::setMessageHandler(const std::string& channel, Handler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

void MessengerEnd::send(const std::string& channel, Bytes message, ReplyHandler onReply) {
  MessengerEnd* target = peer_;
  owner_.post([target, channel, message = std::move(message), onReply = std::move(onReply)] {
    target->deliver(channel, message, onReply);
  });
}

void MessengerEnd::deliver(const std::string& channel, const Bytes& message, ReplyHandler onReply) {
  auto it = handlers_.find(channel);
  if (it == handlers_.end()) {
    if (onReply) owner_.post([onReply] { onReply(std::nullopt); });
    return;
  }
  QPointer<BinaryMessenger> owner(&owner_);
  auto answered = std::make_shared<bool>(false);
  Handler handler = it->second;  // the handler may replace itself while it runs
  handler(message, [owner, onReply, answered](Bytes reply) {
    if (*answered || !owner) return;
    *answered = true;
    if (onReply) owner->post([onReply, reply = std::move(reply)] { onReply(reply); });
  });
}

}  // namespace engine
