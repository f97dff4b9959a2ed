#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tov_common::protos {

enum class WireType : std::uint8_t {
  Varint = 0,
  Fixed64 = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  Fixed32 = 5,
};

struct Tag {
  std::uint32_t number = 0;
  WireType wire_type = WireType::Varint;
};

std::size_t varint_size(std::uint64_t value);
std::size_t tag_size(std::uint32_t number);

// Appends into a buffer sized in advance; never grows it.
class WireWriter {
 public:
  explicit WireWriter(std::uint8_t* out) : out_(out) {}
  void varint(std::uint64_t value);
  void tag(std::uint32_t number, WireType wire_type);
  void raw(std::string_view bytes);
  std::uint8_t* position() const { return out_; }

 private:
  std::uint8_t* out_;
};

// Reads from a bounded input; every read fails (none) rather than pass the bound.
class WireReader {
 public:
  explicit WireReader(std::string_view input) : input_(input) {}
  bool at_end() const { return position_ == input_.size(); }
  std::optional<std::uint64_t> varint();
  // A tag with a field number above 0 and a wire type from 0 to 5.
  std::optional<Tag> tag();
  std::optional<std::string_view> bytes(std::size_t count);
  std::optional<std::string_view> length_delimited();
  // Skips a group whose start tag was just read, up to its matching end-group tag.
  bool skip_group(std::uint32_t number, int depth = 0);

 private:
  bool skip_value(Tag tag, int depth);

  std::string_view input_;
  std::size_t position_ = 0;
};

}  // namespace tov_common::protos
