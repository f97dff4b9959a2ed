/*
 * Keeps queued bytes in one heap block between begin_ and end_. Appending raises end_ and taking
 * raises begin_, so room in front comes back only when reserve moves the bytes down or the queue
 * runs empty. The take functions cap their count at size(), so asking for too much yields what is
 * there.
 */
#include "bytes_codec/byte_buffer.h"

#include <algorithm>
#include <cstring>

namespace tov_common::bytes_codec {

OwnedBytes::OwnedBytes(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
  if (bytes.empty()) return;
  storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
  std::memcpy(storage_.get(), bytes.data(), bytes.size());
}

ByteBuffer::ByteBuffer(std::size_t capacity) { reserve(capacity); }

void ByteBuffer::reserve(std::size_t additional) {
  if (spare_capacity() >= additional) return;
  const std::size_t held = size();
  // With capacity 100 and 60 bytes held from offset 30, a request for 40 is met by moving them
  // down (memmove, as the ranges may overlap), while 41 allocates 101 bytes.
  if (begin_ > 0 && capacity_ - held >= additional) {
    std::memmove(storage_.get(), storage_.get() + begin_, held);
  } else {
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(held + additional);
    if (held > 0) std::memcpy(grown.get(), storage_.get() + begin_, held);
    storage_ = std::move(grown);
    capacity_ = held + additional;
  }
  begin_ = 0;
  end_ = held;
}

void ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  // Asking for at least the present capacity keeps small appends from reallocating each time: a
  // full 8-byte buffer given 1 byte grows to 16.
  if (spare_capacity() < bytes.size()) reserve(std::max(bytes.size(), capacity_));
  if (!bytes.empty()) std::memcpy(storage_.get() + end_, bytes.data(), bytes.size());
  end_ += bytes.size();
}

void ByteBuffer::consume(std::size_t count) {
  begin_ += std::min(count, size());
  if (begin_ == end_) clear();
}

OwnedBytes ByteBuffer::take_front(std::size_t count) {
  count = std::min(count, size());
  if (count == 0) return {};
  // A frame that fills most of the storage takes the storage itself instead of a copy.
  if (count == size() && count * 2 >= capacity_) {
    OwnedBytes whole(std::move(storage_), begin_, count);
    // The storage is gone, so the capacity must drop to zero as well; the next append then
    // allocates.
    capacity_ = begin_ = end_ = 0;
    return whole;
  }
  OwnedBytes front(readable().first(count));
  consume(count);
  return front;
}

std::span<std::uint8_t> ByteBuffer::take_front_in_place(std::size_t count) {
  count = std::min(count, size());
  // Taken before consume, which may reset the offsets but leaves the bytes untouched.
  const std::span<std::uint8_t> front(storage_.get() + begin_, count);
  consume(count);
  return front;
}

}  // namespace tov_common::bytes_codec
