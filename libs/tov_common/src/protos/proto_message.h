#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protos/wire_format.h"

namespace tov_common::protos {

enum class FieldType { String, Bytes, Int32, Int64, Bool, Message };

struct MessageSchema;

struct FieldSpec {
  std::uint32_t number = 0;
  FieldType type = FieldType::Int32;
  bool repeated = false;
  bool in_choice = false;  // a message has at most one choice
  const MessageSchema* nested = nullptr;  // for FieldType::Message
};

// The declared fields of one message type, in ascending field number.
struct MessageSchema {
  std::string_view name;
  std::vector<FieldSpec> fields;
};

// A field met while decoding that the schema does not declare with that wire type.
struct UnknownField {
  std::uint32_t number = 0;
  WireType wire_type = WireType::Varint;
  std::uint64_t varint = 0;  // for WireType::Varint
  std::string bytes;         // the raw value of the other wire types
};

// One proto3 message of a schema: its declared fields, the undeclared fields it was decoded
// with, and the encoded size last computed. Accessors take declared field numbers only.
class Message {
 public:
  explicit Message(const MessageSchema& schema);
  Message(Message&&) noexcept = default;
  Message& operator=(Message&&) noexcept = default;

  const MessageSchema& schema() const { return *schema_; }

  std::int32_t int32(std::uint32_t number) const;
  std::int64_t int64(std::uint32_t number) const;
  bool boolean(std::uint32_t number) const;
  void set_int32(std::uint32_t number, std::int32_t value);
  void set_int64(std::uint32_t number, std::int64_t value);
  void set_bool(std::uint32_t number, bool value);

  // string and bytes fields
  const std::string& text(std::uint32_t number) const;
  void set_text(std::uint32_t number, std::string value);

  // Single nested message: none when absent.
  const Message* message(std::uint32_t number) const;
  Message& set_message(std::uint32_t number, Message value);
  std::optional<Message> take_message(std::uint32_t number);

  const std::vector<std::string>& texts(std::uint32_t number) const;
  void add_text(std::uint32_t number, std::string value);
  const std::vector<Message>& messages(std::uint32_t number) const;
  Message& add_message(std::uint32_t number);

  // Field number of the set choice field; 0 when none is set.
  std::uint32_t choice() const { return choice_; }

  const std::vector<UnknownField>& unknown_fields() const { return unknown_; }
  std::uint32_t cached_size() const { return cached_size_; }

  // Computes and stores the encoded size of this message and of every message nested in it.
  std::size_t compute_size();
  // Writes the fields, using the sizes stored by the last compute_size.
  void write(WireWriter& writer) const;
  // Reads fields up to the end of the input; false on malformed input.
  bool merge(WireReader& reader);

 private:
  struct Slot {
    std::int64_t number = 0;
    std::string text;
    std::vector<Message> messages;  // holds the single nested message too, when present
    std::vector<std::string> texts;
  };

  template <typename Self, typename Sink>
  static void emit(Self& self, Sink& sink);
  template <typename Self, typename Sink>
  static void emit_field(Self& self, const FieldSpec& field, std::size_t index, Sink& sink);

  std::size_t index_of(std::uint32_t number, FieldType type) const;
  const FieldSpec* find_spec(std::uint32_t number) const;
  Slot& mark_set(std::size_t index);
  bool merge_field(const FieldSpec& field, std::size_t index, WireReader& reader);
  bool keep_unknown(Tag tag, WireReader& reader);

  const MessageSchema* schema_;
  std::vector<Slot> slots_;
  std::vector<UnknownField> unknown_;
  std::uint32_t choice_ = 0;
  std::uint32_t cached_size_ = 0;
};

}  // namespace tov_common::protos
