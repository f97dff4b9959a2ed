#pragma once
// The two places a content is read from: the frame's text at the reading position, or a value
// kept because the content came before its tag. Content readers are written once over either.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_reader.h"
#include "ipc/json_reader_kept_value.h"

namespace libkestrio::ipc {

// A kept content: owned when parsed from the text, borrowed when already inside a kept value.
struct KeptContent {
  std::unique_ptr<KeptValue> owned;
  const KeptValue* value = nullptr;
};

class TextSource {
 public:
  static constexpr bool kKept = false;
  struct Iter {
    bool first = true;
  };

  explicit TextSource(JsonReader& reader) : reader_(reader) {}
  JsonReader& reader() { return reader_; }

  bool fail(ReadFailureKind kind, std::string description) {
    return reader_.fail(kind, std::move(description));
  }
  // An array element beyond the expected count.
  static constexpr ReadFailureKind kExtraElement = ReadFailureKind::TrailingCharacters;

  bool peek_kind(JsonKind& kind) { return reader_.peek_kind(kind); }
  bool read_null() { return reader_.read_null(); }
  bool read_bool(bool& value) { return reader_.read_bool(value); }
  bool read_number(JsonNumber& number) { return reader_.read_number(number); }
  // The view lives until the next string is read.
  bool read_text_view(std::string_view& text) { return reader_.read_string(StringMode::Text, text); }
  bool read_text(std::string& text) {
    std::string_view view;
    if (!reader_.read_string(StringMode::Text, view)) return false;
    text.assign(view);
    return true;
  }
  // Raw control characters and lone surrogate escapes are taken as bytes here.
  bool read_byte_string(std::vector<std::uint8_t>& bytes) {
    std::string_view view;
    if (!reader_.read_string(StringMode::Bytes, view)) return false;
    bytes.assign(view.begin(), view.end());
    return true;
  }

  bool begin_array(Iter& it) {
    it = {};
    return reader_.begin_array();
  }
  bool next_element(Iter& it, bool& has) { return reader_.next_element(it.first, has); }
  bool begin_object(Iter& it) {
    it = {};
    return reader_.begin_object();
  }
  bool next_key(Iter& it, bool& has, std::string_view& key) {
    return reader_.next_key(it.first, has, key);
  }

  // A value under an unknown key: checked for form only, at any depth.
  bool skip_value() { return reader_.skip_value(); }
  // A wrong value of a tolerant field: read whole as a kept value would be, then dropped.
  bool consume_value() {
    KeptValue dropped;
    return read_kept_value(reader_, dropped);
  }
  bool keep_value(KeptContent& content) {
    content.owned = std::make_unique<KeptValue>();
    content.value = content.owned.get();
    return read_kept_value(reader_, *content.owned);
  }

 private:
  JsonReader& reader_;
};

class KeptSource {
 public:
  static constexpr bool kKept = true;
  struct Iter {
    const KeptValue* container = nullptr;
    std::size_t index = 0;
  };

  // Failures are recorded by the reader, at its position.
  KeptSource(JsonReader& reader, const KeptValue& value) : reader_(reader), current_(&value) {}
  JsonReader& reader() { return reader_; }

  bool fail(ReadFailureKind kind, std::string description) {
    return reader_.fail(kind, std::move(description));
  }
  static constexpr ReadFailureKind kExtraElement = ReadFailureKind::InvalidLength;

  bool peek_kind(JsonKind& kind) {
    kind = current_->kind;
    return true;
  }
  bool read_null() { return expect(JsonKind::Null); }
  bool read_bool(bool& value) {
    value = current_->boolean;
    return expect(JsonKind::Bool);
  }
  bool read_number(JsonNumber& number) {
    number = current_->number;
    return expect(JsonKind::Number);
  }
  bool read_text_view(std::string_view& text) {
    text = current_->text;
    return expect(JsonKind::String);
  }
  bool read_text(std::string& text) {
    text = current_->text;
    return expect(JsonKind::String);
  }
  // The kept string was validated as text; its bytes are its UTF-8 form.
  bool read_byte_string(std::vector<std::uint8_t>& bytes) {
    bytes.assign(current_->text.begin(), current_->text.end());
    return expect(JsonKind::String);
  }

  bool begin_array(Iter& it) {
    it = {current_, 0};
    return expect(JsonKind::Array);
  }
  bool next_element(Iter& it, bool& has) {
    has = it.index < it.container->elements.size();
    if (has) current_ = &it.container->elements[it.index++];
    return true;
  }
  bool begin_object(Iter& it) {
    it = {current_, 0};
    return expect(JsonKind::Object);
  }
  bool next_key(Iter& it, bool& has, std::string_view& key) {
    has = it.index < it.container->entries.size();
    if (has) {
      const auto& entry = it.container->entries[it.index++];
      key = entry.key;
      current_ = &entry.value;
    }
    return true;
  }

  bool skip_value() { return true; }
  bool consume_value() { return true; }
  bool keep_value(KeptContent& content) {
    content.value = current_;
    return true;
  }

 private:
  bool expect(JsonKind kind) {
    if (current_->kind == kind) return true;
    return fail(ReadFailureKind::InvalidType, "invalid type: " +
                                                  std::string(json_kind_name(current_->kind)) +
                                                  ", expected " +
                                                  std::string(json_kind_name(kind)));
  }

  JsonReader& reader_;
  const KeptValue* current_;
};

}  // namespace libkestrio::ipc
