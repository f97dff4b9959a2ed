/*
 * Carries method calls over a messenger end as encoded bytes. Incoming messages are decoded and
 * passed to the handler with a MethodResult, which encodes the answer. Outgoing calls go through
 * invokeMethod(), which decodes the reply for a callback; call() wraps that in an awaiter, so a
 * coroutine gets either the reply or OwnerGone.
 */
#include "engine/method_channel.h"

#include "engine/callback_awaiter.h"
#include "engine/lifetime_guard.h"

namespace engine {

MethodResult::MethodResult(MessengerEnd::Reply reply)
    : reply_(std::make_shared<MessengerEnd::Reply>(std::move(reply))) {}

// Copies of a MethodResult share one reply function. It is emptied before it is run, so a later
// answer from any copy, even one made during the reply, does nothing.
void MethodResult::send(Bytes bytes) const {
  if (!*reply_) return;
  auto reply = std::move(*reply_);
  *reply_ = nullptr;
  reply(std::move(bytes));
}

void MethodResult::success(const EncodableValue& result) const { send(method_codec::encodeSuccess(result)); }

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details) const {
  send(method_codec::encodeError(code, message, details));
}

void MethodResult::notImplemented() const { send(method_codec::encodeNotImplemented()); }

void MethodChannel::setMethodCallHandler(Handler handler) const {
  if (!handler) {
    end_->setMessageHandler(name_, nullptr);
    return;
  }
  end_->setMessageHandler(name_, [handler = std::move(handler)](const Bytes& message, MessengerEnd::Reply reply) {
    MethodResult result(std::move(reply));
    MethodCall call;
    try {
      call = method_codec::decodeMethodCall(message);
    } catch (const CodecError& e) {
      // A malformed message is still answered, so the caller isn't left waiting, and the handler
      // never sees it.
      result.error("decode", e.what());
      return;
    }
    handler(call, result);
  });
}

void MethodChannel::invokeMethod(const std::string& method, EncodableValue arguments,
                                 std::function<void(MethodReply)> onReply, std::function<void()> onGone) const {
  Bytes message = method_codec::encodeMethodCall({method, std::move(arguments)});
  MessengerEnd::ReplyHandler replyHandler;
  if (onReply) {
    replyHandler = [onReply = std::move(onReply)](std::optional<Bytes> bytes) {
      MethodReply reply;
      // Without bytes the other end had no handler, and onReply gets the default-constructed
      // reply.
      if (bytes) {
        try {
          reply = method_codec::decodeReply(*bytes);
        } catch (const CodecError& e) {
          // An undecodable reply reaches the caller as an error reply, not as an exception in the
          // messenger's callback.
          reply.kind = MethodReply::Kind::error;
          reply.errorCode = "decode";
          reply.errorMessage = e.what();
        }
      }
      onReply(std::move(reply));
    };
  }
  end_->send(name_, std::move(message), std::move(replyHandler), std::move(onGone));
}

namespace {
// Kept apart from call() so that no lambda lives in a coroutine frame. No answer: the messenger went.
QCoro::Task<MethodReply> awaitReply(std::shared_ptr<CallbackAwaiter<std::optional<MethodReply>>> awaiter) {
  // The shared pointer in the coroutine's frame keeps the awaiter alive while it is suspended.
  std::optional<MethodReply> reply = co_await *awaiter;
  if (!reply) throw OwnerGone{};
  co_return std::move(*reply);
}
}  // namespace

QCoro::Task<MethodReply> MethodChannel::call(std::string method, EncodableValue arguments) const {
  auto awaiter = std::make_shared<CallbackAwaiter<std::optional<MethodReply>>>(
      [self = *this, method = std::move(method), arguments = std::move(arguments)](auto deliver) {
        self.invokeMethod(
            method, arguments, [deliver](MethodReply reply) { deliver(std::move(reply)); },
            [deliver] { deliver(std::nullopt); });
      });
  return awaitReply(std::move(awaiter));
}

}  // namespace engine
