/*
 * Turns raw values from the core into a result, an end marker or an exception. Both readers first
 * insist on an array and then go by its contents. asArray and asText return references into the
 * value they are given, so that value must outlive them.
 */
#include "generated_bridge/reply_message.h"

#include "generated_bridge/bridge_error.h"

namespace bridge {

namespace {

const engine::PortArray& asArray(const engine::PortValue& value) {
  const auto* array = value.get<engine::PortArray>();
  if (!array) throw ResultTypeError("an array", value);
  return *array;
}

const std::string& asText(const engine::PortValue& value) {
  const auto* text = value.get<std::string>();
  if (!text) throw ResultTypeError("a text", value);
  return *text;
}

// The action number is accepted in either integer width; any other type gives no action and ends
// as an unsupported message.
std::optional<int64_t> asAction(const engine::PortValue& value) {
  if (const auto* small = value.get<int32_t>()) return *small;
  if (const auto* large = value.get<int64_t>()) return *large;
  return std::nullopt;
}

}  // namespace

std::optional<engine::PortValue> replyValue(const engine::PortValue& message) {
  const engine::PortArray& parts = asArray(message);
  const std::optional<int64_t> action = parts.empty() ? std::nullopt : asAction(parts[0]);
  // The size is part of the match: [0] or [0, a, b] falls through to the final throw.
  if (action == 0 && parts.size() == 2) return parts[1];
  if (action == 1 && parts.size() == 4) throw BridgeError(asText(parts[1]), asText(parts[2]), parts[3]);
  if (action == 2) return std::nullopt;
  const std::string shown = parts.empty() ? "null" : engine::describePortValue(parts[0]);
  throw std::runtime_error("Unsupported message, action=" + shown + " raw=" + engine::describePortValue(message));
}

engine::PortValue syncReplyValue(const NativeMessage& reply) {
  engine::PortValue read = engine::readNativeMessage(reply);
  const engine::PortArray& parts = asArray(read);
  // get gives a pointer, so this tests the type of ok; the next line tests its value.
  if (parts.size() != 2 || !parts[1].get<bool>()) throw ResultTypeError("a reply [value, ok]", read);
  if (!*parts[1].get<bool>()) throw BridgeError(kExecuteSync, asText(parts[0]));
  return parts[0];
}

}  // namespace bridge
