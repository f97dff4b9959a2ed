#pragma once
// The messenger of one engine: the host side (launcher, plug-ins) and the App side each have an end;
// a message sent on one end reaches the handler of its channel on the other, on the next loop turn.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/encodable_value.h"

namespace engine {

class BinaryMessenger;

class MessengerEnd {
 public:
  using Reply = std::function<void(Bytes)>;
  using Handler = std::function<void(const Bytes& message, Reply reply)>;
  // No value: the other end has no handler on that channel.
  using ReplyHandler = std::function<void(std::optional<Bytes>)>;
  using Gone = std::function<void()>;

  // An empty handler removes the channel's handler.
  void setMessageHandler(const std::string& channel, Handler handler);
  bool hasHandler(const std::string& channel) const { return handlers_.count(channel) > 0; }
  // onGone runs instead of onReply, on a later loop turn, when the messenger goes before the reply came.
  void send(const std::string& channel, Bytes message, ReplyHandler onReply = {}, Gone onGone = {});

 private:
  friend class BinaryMessenger;
  MessengerEnd(BinaryMessenger& owner) : owner_(owner) {}
  void deliver(const std::string& channel, const Bytes& message, ReplyHandler onReply);

  BinaryMessenger& owner_;
  MessengerEnd* peer_ = nullptr;
  std::map<std::string, Handler> handlers_;
};

class BinaryMessenger : public QObject {
 public:
  explicit BinaryMessenger(QObject* parent = nullptr);
  ~BinaryMessenger() override;
  MessengerEnd& host() { return host_; }
  MessengerEnd& app() { return app_; }

 private:
  friend class MessengerEnd;
  // Runs fn on the next turn of the loop unless the messenger is gone by then.
  void post(std::function<void()> fn);
  // Notes a reply still owed until the returned handler runs; when the messenger goes first, onGone runs.
  MessengerEnd::ReplyHandler owe(MessengerEnd::ReplyHandler onReply, MessengerEnd::Gone onGone);

  MessengerEnd host_{*this};
  MessengerEnd app_{*this};
  std::uint64_t nextOwed_ = 1;
  std::map<std::uint64_t, MessengerEnd::Gone> owed_;
};

}  // namespace engine
