#pragma once
// A growable byte queue: bytes are appended at the back and taken from the front.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tov_common::bytes_codec {

// Bytes owned by the caller, taken whole from a buffer (so a frame needs no copy of its own).
class OwnedBytes {
 public:
  OwnedBytes() = default;
  OwnedBytes(std::unique_ptr<std::uint8_t[]> storage, std::size_t offset, std::size_t size)
      : storage_(std::move(storage)), offset_(offset), size_(size) {}
  explicit OwnedBytes(std::span<const std::uint8_t> bytes);

  const std::uint8_t* data() const { return storage_.get() + offset_; }
  std::uint8_t* data() { return storage_.get() + offset_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data(), size_}; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data()), size_}; }
  std::vector<std::uint8_t> to_vector() const { return {data(), data() + size_}; }

  friend bool operator==(const OwnedBytes& a, const OwnedBytes& b) { return a.text() == b.text(); }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

class ByteBuffer {
 public:
  explicit ByteBuffer(std::size_t capacity = 0);

  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return end_ == begin_; }
  std::size_t capacity() const { return capacity_; }
  // Room behind the buffered bytes that needs no allocation.
  std::size_t spare_capacity() const { return capacity_ - end_; }
  std::span<const std::uint8_t> readable() const { return {storage_.get() + begin_, size()}; }

  // Makes room for at least `additional` more bytes, growing by no more than needed.
  void reserve(std::size_t additional);
  void append(std::span<const std::uint8_t> bytes);
  // The spare room, for a read straight into the buffer; `commit` adds what was written there.
  std::span<std::uint8_t> spare() { return {storage_.get() + end_, spare_capacity()}; }
  void commit(std::size_t count) { end_ += count; }

  void consume(std::size_t count);
  // Removes the first `count` bytes (at most size()) and hands them over.
  OwnedBytes take_front(std::size_t count);
  // Removes the first `count` bytes (at most size()) and answers where they still lie; they
  // stay there until the buffer is next written to or grown.
  std::span<std::uint8_t> take_front_in_place(std::size_t count);
  void clear() { begin_ = end_ = 0; }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tov_common::bytes_codec
