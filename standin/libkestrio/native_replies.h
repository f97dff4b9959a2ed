#pragma once
// Native messages built from JSON values: posted replies and the reply objects of sync calls.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/kestrio_abi.h"

namespace kestrio::standin {

// A native message with all the memory it points to.
class MessageTree {
 public:
  // Every value follows its JSON type, except that in a reply whose result word is
  // "opt_i32_list" a list of integers at element valueIndex becomes typed data of 32-bit integers.
  explicit MessageTree(const nlohmann::json& message, const std::string& resultType = "", size_t valueIndex = 0);
  MessageTree(const MessageTree&) = delete;
  MessageTree& operator=(const MessageTree&) = delete;

  NativeMessage* root() { return &nodes_.front(); }

 private:
  NativeMessage* build(const nlohmann::json& value, bool int32Typed);

  std::deque<NativeMessage> nodes_;
  std::deque<std::string> texts_;
  std::deque<std::vector<NativeMessage*>> arrays_;
  std::deque<std::vector<int32_t>> int32Lists_;
};

// The reply message shapes.
nlohmann::json successMessage(const nlohmann::json& value);
nlohmann::json errorMessage(const std::string& code, const std::string& message, const nlohmann::json& details);
nlohmann::json closeMessage();

// A reply object [value, ok] (or a message of kind invalidKind) handed out until released.
WireSyncReturn newSyncReply(const nlohmann::json& value, bool ok, const std::string& resultType);
WireSyncReturn newInvalidSyncReply(int32_t invalidKind);

}  // namespace kestrio::standin
