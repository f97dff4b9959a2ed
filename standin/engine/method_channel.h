#pragma once
// A named channel of method calls over one end of an engine's messenger, with the standard method codec.
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

namespace engine {

// Answers one call; only the first answer counts.
class MethodResult {
 public:
  explicit MethodResult(MessengerEnd::Reply reply);
  void success(const EncodableValue& result = {}) const;
  void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {}) const;
  void notImplemented() const;

 private:
  void send(Bytes bytes) const;
  std::shared_ptr<MessengerEnd::Reply> reply_;
};

class MethodChannel {
 public:
  using Handler = std::function<void(const MethodCall& call, MethodResult result)>;

  MethodChannel(MessengerEnd& end, std::string name) : end_(&end), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // An empty handler removes it.
  void setMethodCallHandler(Handler handler) const;
  // onGone runs instead of onReply, on a later loop turn, when the messenger goes before the answer came.
  void invokeMethod(const std::string& method, EncodableValue arguments = {},
                    std::function<void(MethodReply)> onReply = {}, std::function<void()> onGone = {}) const;
  // Resumes on the loop that delivers the answer; ends with engine::OwnerGone when the messenger goes first.
  QCoro::Task<MethodReply> call(std::string method, EncodableValue arguments = {}) const;

 private:
  MessengerEnd* end_;
  std::string name_;
};

}  // namespace engine
