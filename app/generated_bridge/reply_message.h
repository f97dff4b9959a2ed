#pragma once
// Reading the messages of reply ports and the reply objects of sync calls.
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/native_port_value.h"
#include "libkestrio/kestrio_abi.h"

namespace bridge {

// A value that is not of the type its decoder reads.
class ResultTypeError : public std::runtime_error {
 public:
  ResultTypeError(const std::string& expected, const engine::PortValue& got)
      : std::runtime_error("expected " + expected + ", got " + engine::describePortValue(got)) {}
};

// [0, value] gives the value, [2] nothing (the end of a stream); [1, code, message, details]
// throws a BridgeError and any other message "Unsupported message, action=... raw=...".
std::optional<engine::PortValue> replyValue(const engine::PortValue& message);

// The value of a sync reply object [value, ok]; ok false throws the BridgeError "EXECUTE_SYNC".
engine::PortValue syncReplyValue(const NativeMessage& reply);

}  // namespace bridge
