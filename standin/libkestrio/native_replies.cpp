/*
 * Turns JSON messages into trees of NativeMessage nodes and makes the replies of sync calls. A
 * MessageTree owns the nodes, texts and arrays that its messages point into, so they live exactly
 * as long as the tree. Sync replies are handed to CoreState, which keeps the tree until
 * free_WireSyncReturn gives the root back.
 */
#include "libkestrio/native_replies.h"

#include <limits>

#include "libkestrio/core_state.h"

namespace kestrio::standin {

namespace {

bool isInt32List(const nlohmann::json& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value) {
    if (!element.is_number_integer()) return false;
  }
  return true;
}

bool fitsInt32(const nlohmann::json& value) {
  // Large unsigned values need their own test: as int64_t, 18446744073709551615 would turn into -1
  // and seem to fit. The value must already be known to be an integer.
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= std::numeric_limits<int32_t>::max();
  const int64_t number = value.get<int64_t>();
  return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max();
}

}  // namespace

MessageTree::MessageTree(const nlohmann::json& message, const std::string& resultType, size_t valueIndex) {
  // Reserves the first node for the root before build appends others.
  nodes_.emplace_back();
  if (resultType != "opt_i32_list" || !message.is_array()) {
    nodes_.front() = *build(message, false);
    return;
  }
  auto& elements = arrays_.emplace_back();
  // Only the element at valueIndex may become typed data. For [0, [5, 6]] and index 1, the 0 stays
  // an Int32 and the list becomes two typed elements. A null value stays null.
  for (size_t i = 0; i < message.size(); ++i) elements.push_back(build(message[i], i == valueIndex));
  NativeMessage& root = nodes_.front();
  root.kind = kNativeArray;
  root.value.as_array.length = static_cast<intptr_t>(elements.size());
  root.value.as_array.values = elements.data();
}

NativeMessage* MessageTree::build(const nlohmann::json& value, bool int32Typed) {
  // The reference is kept across recursive calls that add nodes, so nodes_ must not move its
  // elements when it grows; the same holds for arrays_ below.
  NativeMessage& node = nodes_.emplace_back();
  if (value.is_null()) {
    node.kind = kNativeNull;
  } else if (value.is_boolean()) {
    node.kind = kNativeBool;
    node.value.as_bool = value.get<bool>();
  } else if (value.is_number_integer() && fitsInt32(value)) {
    node.kind = kNativeInt32;
    node.value.as_int32 = value.get<int32_t>();
  } else if (value.is_number_integer()) {
    node.kind = kNativeInt64;
    node.value.as_int64 = value.get<int64_t>();
  } else if (value.is_number()) {
    node.kind = kNativeDouble;
    node.value.as_double = value.get<double>();
  } else if (value.is_string()) {
    node.kind = kNativeText;
    // Points into the copy kept in texts_, not into the JSON value, which may be gone before the
    // tree.
    node.value.as_text = texts_.emplace_back(value.get<std::string>()).c_str();
  } else if (int32Typed && isInt32List(value)) {
    auto& elements = int32Lists_.emplace_back(value.get<std::vector<int32_t>>());
    node.kind = kNativeTypedData;
    node.value.as_typed_data.type = kNativeInt32Elements;
    node.value.as_typed_data.length = static_cast<intptr_t>(elements.size());
    node.value.as_typed_data.values = reinterpret_cast<const uint8_t*>(elements.data());
  } else {
    auto& elements = arrays_.emplace_back();
    // What no branch above took and is not an array, such as an object, becomes an empty array.
    const nlohmann::json& items = value.is_array() ? value : nlohmann::json::array();
    for (const auto& item : items) elements.push_back(build(item, false));
    node.kind = kNativeArray;
    node.value.as_array.length = static_cast<intptr_t>(elements.size());
    // Taken after the loop, because push_back can move the vector's storage.
    node.value.as_array.values = elements.data();
  }
  return &node;
}

nlohmann::json successMessage(const nlohmann::json& value) { return nlohmann::json::array({0, value}); }

nlohmann::json errorMessage(const std::string& code, const std::string& message, const nlohmann::json& details) {
  return nlohmann::json::array({1, code, message, details});
}

nlohmann::json closeMessage() { return nlohmann::json::array({2}); }

// The value is at index 0 here, unlike in posted messages. A failed reply drops the result type,
// so its value is never sent as typed data.
WireSyncReturn newSyncReply(const nlohmann::json& value, bool ok, const std::string& resultType) {
  return CoreState::instance().handOutSyncReply(
      std::make_unique<MessageTree>(nlohmann::json::array({value, ok}), ok ? resultType : "", 0));
}

WireSyncReturn newInvalidSyncReply(int32_t invalidKind) {
  auto tree = std::make_unique<MessageTree>(nullptr);
  // Overwrites the kind of a plain null node. The tree is registered like any other, so it is
  // released in the same way.
  tree->root()->kind = invalidKind;
  return CoreState::instance().handOutSyncReply(std::move(tree));
}

}  // namespace kestrio::standin

extern "C" void free_WireSyncReturn(WireSyncReturn reply) {
  kestrio::standin::CoreState::instance().releaseSyncReply(reply);
}
