/*
 * Parses JSON text into a JsonNode tree through the event interface of nlohmann::json, since that
 * library's own object type would merge repeated names. Scalars are attached as soon as they are
 * read, while containers wait on a stack until their end event and are then attached to the one
 * below. The node finished with an empty stack becomes the root, which is handed out once parsing
 * has succeeded.
 */
#include "common/hwcodec/json_tree.h"

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>

namespace grablo::common::hwcodec {

JsonNode::JsonNode() = default;
JsonNode::JsonNode(const JsonNode&) = default;
JsonNode::JsonNode(JsonNode&&) noexcept = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;
JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
JsonNode::~JsonNode() = default;

namespace {

JsonNode node_of(JsonNode::Kind kind) {
  JsonNode node;
  node.kind = kind;
  return node;
}

// Builds the tree from the reader's events; containers under construction sit on a stack.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return add({}); }
  bool boolean(bool value) override {
    JsonNode node = node_of(JsonNode::Kind::Boolean);
    node.boolean = value;
    return add(std::move(node));
  }
  bool number_integer(number_integer_t value) override {
    JsonNode node = node_of(JsonNode::Kind::Negative);
    node.negative = value;
    // The reader sends numbers with a minus sign here, so "-0" arrives as a signed 0. It is stored
    // as Unsigned 0, which keeps Negative strictly below zero.
    if (value >= 0) {
      node.kind = JsonNode::Kind::Unsigned;
      node.unsigned_value = static_cast<std::uint64_t>(value);
    }
    return add(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) override {
    JsonNode node = node_of(JsonNode::Kind::Unsigned);
    node.unsigned_value = value;
    return add(std::move(node));
  }
  // Just the kind is kept and the value is dropped. Integers too large for 64 bits also arrive
  // here, because the reader falls back to floating point for them.
  bool number_float(number_float_t, const string_t&) override {
    return add(node_of(JsonNode::Kind::Float));
  }
  bool string(string_t& value) override {
    JsonNode node = node_of(JsonNode::Kind::String);
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    open_.push_back({node_of(JsonNode::Kind::Object), {}});
    return true;
  }
  bool key(string_t& name) override {
    // The name waits here until its value is complete, even if that value is a container with keys
    // of its own, since those go to their own stack entry.
    open_.back().pending_key = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open_.push_back({node_of(JsonNode::Kind::Array), {}});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  JsonNode take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Open {
    JsonNode node;
    std::string pending_key;
  };

  bool add(JsonNode node) {
    if (open_.empty()) {
      root_ = std::move(node);
    } else if (Open& parent = open_.back(); parent.node.kind == JsonNode::Kind::Object) {
      // Appending keeps duplicates: {"a":1,"a":2} gives two members named "a", in that order.
      parent.node.members.emplace_back(std::move(parent.pending_key), std::move(node));
    } else {
      parent.node.items.push_back(std::move(node));
    }
    return true;
  }
  bool close() {
    // The node is moved out before the pop destroys its entry, and the pop comes before add() so
    // that the parent is on top. For {"a":[1]}, the array is closed while the object is the top
    // entry, and lands there under "a".
    JsonNode done = std::move(open_.back().node);
    open_.pop_back();
    return add(std::move(done));
  }

  std::vector<Open> open_;
  JsonNode root_;
  std::string error_;
};

}  // namespace

tov_common::stream::Result<JsonNode, std::string> parse_json_tree(std::string_view text) {
  TreeBuilder builder;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text, &builder);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  // The fixed text covers a parse that stopped without a message from parse_error.
  if (!parsed) return builder.error().empty() ? std::string("invalid JSON") : builder.error();
  return builder.take_root();
}

}  // namespace grablo::common::hwcodec
