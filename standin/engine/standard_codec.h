#pragma once
// The standard message codec and the standard method codec on top of it.
#include <stdexcept>
#include <string>

#include "engine/encodable_value.h"

namespace engine {

struct CodecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace standard_codec {
Bytes encode(const EncodableValue& value);
// Throws CodecError on a truncated buffer, an unknown type byte or trailing bytes.
EncodableValue decode(const Bytes& bytes);
}  // namespace standard_codec

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

// What came back for a method call.
struct MethodReply {
  enum class Kind { success, error, notImplemented, noHandler };
  Kind kind = Kind::noHandler;
  EncodableValue value;  // the result of a success, the details of an error
  std::string errorCode;
  std::string errorMessage;

  bool ok() const { return kind == Kind::success; }
};

namespace method_codec {
Bytes encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const Bytes& bytes);
Bytes encodeSuccess(const EncodableValue& result);
Bytes encodeError(const std::string& code, const std::string& message, const EncodableValue& details = {});
// The not-implemented answer is the empty message.
inline Bytes encodeNotImplemented() { return {}; }
MethodReply decodeReply(const Bytes& bytes);
}  // namespace method_codec

}  // namespace engine
