/*
 * Reads and writes protobuf wire data for messages whose fields are described by a schema at run
 * time, with one slot for each declared field. merge reads tag by tag into the slots and hands
 * anything undeclared to keep_unknown. For output, emit walks the slots with one of two sinks, the
 * first counting bytes and the second writing them. compute_size must run before write, with no
 * change in between, because write takes the length of each nested message from the size that pass
 * cached.
 */
#include "protos/proto_message.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "lib/utf8.h"

namespace tov_common::protos {

namespace {

WireType wire_type_of(FieldType type) {
  switch (type) {
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Bool:
      return WireType::Varint;
    case FieldType::String:
    case FieldType::Bytes:
    case FieldType::Message:
      return WireType::LengthDelimited;
  }
  return WireType::Varint;
}

bool is_text(FieldType type) { return type == FieldType::String || type == FieldType::Bytes; }
bool is_integer(FieldType type) {
  return type == FieldType::Int32 || type == FieldType::Int64 || type == FieldType::Bool;
}

// Counts what a writer would write.
struct SizeSink {
  std::size_t total = 0;
  void tag(std::uint32_t number, WireType) { total += tag_size(number); }
  void varint(std::uint64_t value) { total += varint_size(value); }
  void raw(std::string_view bytes) { total += bytes.size(); }
  void nested(Message& message) {
    // Besides counting, this call refreshes the nested message's cached size, which WriteSink
    // later writes as the length prefix. A nested message of 300 bytes adds 302, as its length
    // takes two bytes.
    const std::size_t size = message.compute_size();
    total += varint_size(size) + size;
  }
};

struct WriteSink {
  WireWriter& writer;
  void tag(std::uint32_t number, WireType wire_type) { writer.tag(number, wire_type); }
  void varint(std::uint64_t value) { writer.varint(value); }
  void raw(std::string_view bytes) { writer.raw(bytes); }
  void nested(const Message& message) {
    // Uses the cached size rather than counting again, which would repeat the work at every level
    // of nesting.
    writer.varint(message.cached_size());
    message.write(writer);
  }
};

template <typename Sink>
void emit_text(Sink& sink, std::uint32_t number, const std::string& text) {
  sink.tag(number, WireType::LengthDelimited);
  sink.varint(text.size());
  sink.raw(text);
}

template <typename Sink>
void emit_unknown(Sink& sink, const UnknownField& field) {
  sink.tag(field.number, field.wire_type);
  if (field.wire_type == WireType::Varint) {
    sink.varint(field.varint);
    return;
  }
  // Fixed32 and Fixed64 values have a size known from the wire type, so their bytes follow the tag
  // without a length.
  if (field.wire_type == WireType::LengthDelimited) sink.varint(field.bytes.size());
  sink.raw(field.bytes);
}

}  // namespace

// Only the schema's address is kept, so the schema must outlive the message.
Message::Message(const MessageSchema& schema) : schema_(&schema), slots_(schema.fields.size()) {}

const FieldSpec* Message::find_spec(std::uint32_t number) const {
  for (const auto& field : schema_->fields) {
    if (field.number == number) return &field;
  }
  return nullptr;
}

std::size_t Message::index_of(std::uint32_t number, FieldType type) const {
  const FieldSpec* field = find_spec(number);
  // String and Bytes stand in for each other here, and so do the integer types, because each group
  // shares one member of the slot. The text accessors ask for String and thus reach Bytes fields
  // too.
  const bool fits = field && (field->type == type || (is_text(type) && is_text(field->type)) ||
                             (is_integer(type) && is_integer(field->type)));
  if (!fits) {
    throw std::invalid_argument(std::string(schema_->name) + " has no such field " +
                                std::to_string(number));
  }
  // find_spec returns a pointer into schema_->fields, so its distance from the start is the
  // field's index, which is also the index of its slot.
  return static_cast<std::size_t>(field - schema_->fields.data());
}

Message::Slot& Message::mark_set(std::size_t index) {
  const FieldSpec& field = schema_->fields[index];
  // Choosing another member of the choice first empties every choice slot, so the earlier value is
  // gone. Setting the member already chosen leaves the slot's content for the caller to overwrite.
  if (field.in_choice && choice_ != field.number) {
    for (std::size_t other = 0; other < slots_.size(); ++other) {
      if (schema_->fields[other].in_choice) slots_[other] = Slot{};
    }
    choice_ = field.number;
  }
  return slots_[index];
}

std::int32_t Message::int32(std::uint32_t number) const {
  return static_cast<std::int32_t>(slots_[index_of(number, FieldType::Int32)].number);
}
std::int64_t Message::int64(std::uint32_t number) const {
  return slots_[index_of(number, FieldType::Int64)].number;
}
bool Message::boolean(std::uint32_t number) const {
  return slots_[index_of(number, FieldType::Bool)].number != 0;
}
void Message::set_int32(std::uint32_t number, std::int32_t value) {
  mark_set(index_of(number, FieldType::Int32)).number = value;
}
void Message::set_int64(std::uint32_t number, std::int64_t value) {
  mark_set(index_of(number, FieldType::Int64)).number = value;
}
void Message::set_bool(std::uint32_t number, bool value) {
  mark_set(index_of(number, FieldType::Bool)).number = value ? 1 : 0;
}

const std::string& Message::text(std::uint32_t number) const {
  return slots_[index_of(number, FieldType::String)].text;
}
void Message::set_text(std::uint32_t number, std::string value) {
  mark_set(index_of(number, FieldType::String)).text = std::move(value);
}

const Message* Message::message(std::uint32_t number) const {
  const auto& held = slots_[index_of(number, FieldType::Message)].messages;
  return held.empty() ? nullptr : &held.front();
}

Message& Message::set_message(std::uint32_t number, Message value) {
  auto& held = mark_set(index_of(number, FieldType::Message)).messages;
  held.clear();
  held.push_back(std::move(value));
  return held.front();
}

std::optional<Message> Message::take_message(std::uint32_t number) {
  const std::size_t index = index_of(number, FieldType::Message);
  auto& held = slots_[index].messages;
  if (held.empty()) return std::nullopt;
  Message taken = std::move(held.front());
  held.clear();
  // Zero stands for no chosen field; protobuf numbers its fields from 1.
  if (choice_ == number) choice_ = 0;
  return taken;
}

const std::vector<std::string>& Message::texts(std::uint32_t number) const {
  return slots_[index_of(number, FieldType::String)].texts;
}
void Message::add_text(std::uint32_t number, std::string value) {
  slots_[index_of(number, FieldType::String)].texts.push_back(std::move(value));
}

const std::vector<Message>& Message::messages(std::uint32_t number) const {
  return slots_[index_of(number, FieldType::Message)].messages;
}
Message& Message::add_message(std::uint32_t number) {
  const std::size_t index = index_of(number, FieldType::Message);
  // The reference points into a vector, so adding another message to the same field may move the
  // element and leave the reference dangling.
  return slots_[index].messages.emplace_back(*schema_->fields[index].nested);
}

// Self is Message when sizing, since that updates the caches of nested messages, and const Message
// when writing.
template <typename Self, typename Sink>
void Message::emit_field(Self& self, const FieldSpec& field, std::size_t index, Sink& sink) {
  auto& slot = self.slots_[index];
  const bool chosen = field.in_choice && self.choice_ == field.number;
  if (field.type == FieldType::Message) {
    for (auto& nested : slot.messages) {
      sink.tag(field.number, WireType::LengthDelimited);
      sink.nested(nested);
    }
  } else if (field.repeated) {
    for (const auto& text : slot.texts) emit_text(sink, field.number, text);
  } else if (is_text(field.type)) {
    // A plain field that is empty or zero is left out, as in proto3. A chosen one is written even
    // then, or the reader could not tell which member was set.
    if (chosen || !slot.text.empty()) emit_text(sink, field.number, slot.text);
  } else if (chosen || slot.number != 0) {
    sink.tag(field.number, WireType::Varint);
    // A negative number is written as its 64-bit pattern, so -1 takes ten bytes even in an Int32
    // field, as protobuf encodes it.
    sink.varint(static_cast<std::uint64_t>(slot.number));
  }
}

// Writes the plain fields in schema order, then the chosen one, then the unknown ones. Sizing and
// writing share this walk, so that the cached lengths match the bytes that follow them.
template <typename Self, typename Sink>
void Message::emit(Self& self, Sink& sink) {
  const auto& fields = self.schema_->fields;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (!fields[index].in_choice) emit_field(self, fields[index], index, sink);
  }
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].in_choice && fields[index].number == self.choice_) {
      emit_field(self, fields[index], index, sink);
    }
  }
  for (const auto& field : self.unknown_) emit_unknown(sink, field);
}

std::size_t Message::compute_size() {
  SizeSink sink;
  emit(*this, sink);
  // The cached size is capped at the 32-bit maximum, while the returned total is not.
  cached_size_ = sink.total > std::numeric_limits<std::uint32_t>::max()
                     ? std::numeric_limits<std::uint32_t>::max()
                     : static_cast<std::uint32_t>(sink.total);
  return sink.total;
}

void Message::write(WireWriter& writer) const {
  WriteSink sink{writer};
  emit(*this, sink);
}

bool Message::merge_field(const FieldSpec& field, std::size_t index, WireReader& reader) {
  if (wire_type_of(field.type) == WireType::Varint) {
    const auto value = reader.varint();
    if (!value) return false;
    auto number = static_cast<std::int64_t>(*value);
    // A value outside the 32-bit range fails the parse instead of being cut: 2147483648 is
    // refused, while the ten-byte form of -1 becomes -1 in the cast and passes.
    if (field.type == FieldType::Int32 && (number < std::numeric_limits<std::int32_t>::min() ||
                                          number > std::numeric_limits<std::int32_t>::max())) {
      return false;
    }
    if (field.type == FieldType::Bool) number = number != 0 ? 1 : 0;
    mark_set(index).number = number;
    return true;
  }
  const auto bytes = reader.length_delimited();
  if (!bytes) return false;
  if (field.type == FieldType::Message) {
    Message nested(*field.nested);
    // The inner reader sees only the nested message's bytes, so it cannot run on into the fields
    // after it. The slot is touched only once the whole nested message has parsed.
    WireReader inner(*bytes);
    if (!nested.merge(inner)) return false;
    auto& held = mark_set(index).messages;
    if (!field.repeated) held.clear();
    held.push_back(std::move(nested));
    return true;
  }
  // Bytes fields take any content; only String must be valid UTF-8.
  if (field.type == FieldType::String && !lib::is_valid_utf8(*bytes)) return false;
  if (field.repeated) {
    slots_[index].texts.emplace_back(*bytes);
  } else {
    mark_set(index).text.assign(*bytes);
  }
  return true;
}

// Stores the field so that emit can write it back after the declared ones. A group is read past
// and dropped, and an end tag met here has no open group, so it fails the parse.
bool Message::keep_unknown(Tag tag, WireReader& reader) {
  UnknownField field{tag.number, tag.wire_type, 0, {}};
  std::optional<std::string_view> bytes;
  switch (tag.wire_type) {
    case WireType::Varint: {
      const auto value = reader.varint();
      if (!value) return false;
      field.varint = *value;
      unknown_.push_back(std::move(field));
      return true;
    }
    case WireType::StartGroup:
      return reader.skip_group(tag.number);
    case WireType::EndGroup:
      return false;
    case WireType::Fixed64:
      bytes = reader.bytes(8);
      break;
    case WireType::Fixed32:
      bytes = reader.bytes(4);
      break;
    case WireType::LengthDelimited:
      bytes = reader.length_delimited();
      break;
  }
  if (!bytes) return false;
  field.bytes.assign(*bytes);
  unknown_.push_back(std::move(field));
  return true;
}

// Fields read before a failure stay set, so after false the message is only partly filled.
bool Message::merge(WireReader& reader) {
  while (!reader.at_end()) {
    const auto tag = reader.tag();
    if (!tag) return false;
    const FieldSpec* field = find_spec(tag->number);
    // A known number that arrives with another wire type is not an error; it is handled like an
    // unknown field and its slot stays as it was.
    const bool declared = field && wire_type_of(field->type) == tag->wire_type;
    const bool ok =
        declared ? merge_field(*field, static_cast<std::size_t>(field - schema_->fields.data()), reader)
                 : keep_unknown(*tag, reader);
    if (!ok) return false;
  }
  return true;
}

}  // namespace tov_common::protos
