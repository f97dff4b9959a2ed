#pragma once
// A stream socket with its frame codec: reads and writes whole frames.
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bytes_codec/byte_buffer.h"
#include "bytes_codec/bytes_codec.h"
#include "bytes_codec/io_error.h"

namespace tov_common::bytes_codec {

inline constexpr std::size_t kFramedBufferCapacity = 8192;

// One read: a frame, an error, or neither at the end of the stream.
template <typename Payload>
struct BasicFrameRead {
  std::optional<Payload> frame;
  std::optional<IoError> error;
  bool end_of_stream() const { return !frame && !error; }
};
using FrameRead = BasicFrameRead<Frame>;
// The frame where it lies in the connection's receive buffer, until its next read.
using FrameInPlace = BasicFrameRead<std::span<std::uint8_t>>;

// The most frames one gathered write sends.
inline constexpr std::size_t kMaxFramesPerWrite = 32;

// `Stream` is any Asio stream with async_read_some and async_write_some.
template <typename Stream>
class FramedConnection {
 public:
  explicit FramedConnection(Stream stream, BytesCodec codec = {})
      : stream_(std::move(stream)), codec_(codec) {}

  Stream& stream() { return stream_; }
  BytesCodec& codec() { return codec_; }
  // Told before each read from the stream, and before the receive buffer grows, how many bytes
  // it holds: its capacity (with the growth) once past kFramedBufferCapacity, else 0.
  void set_receive_watch(std::function<void(std::size_t)> watch) { receive_watch_ = std::move(watch); }

  // Reads until the codec yields a frame; a peer that stops inside a frame is an error.
  boost::asio::awaitable<FrameRead> read_frame() { return read_with<Frame>(&BytesCodec::decode); }
  // The same with the payload left in the receive buffer (no allocation, no copy per frame);
  // it may be changed in place and stays valid until the next read.
  boost::asio::awaitable<FrameInPlace> read_frame_in_place() {
    return read_with<std::span<std::uint8_t>>(&BytesCodec::decode_in_place);
  }
  // Writes one frame, after anything an earlier failed write left, before it returns: its
  // header and payload in one gathered write, copied nowhere.
  boost::asio::awaitable<std::optional<IoError>> write_frame(std::span<const std::uint8_t> payload);
  // Writes the frames in order, up to kMaxFramesPerWrite of them in each gathered write.
  boost::asio::awaitable<std::optional<IoError>> write_frames(
      std::span<const std::span<const std::uint8_t>> payloads);

 private:
  using Parts = std::array<std::span<const std::uint8_t>, 1 + 2 * kMaxFramesPerWrite>;

  template <typename Payload, typename Decode>
  boost::asio::awaitable<BasicFrameRead<Payload>> read_with(Decode decode);
  template <typename Payload, typename Decode>
  BasicFrameRead<Payload> decode_at_end(Decode decode);
  void watch_receive(std::size_t held) {
    if (receive_watch_) receive_watch_(held > kFramedBufferCapacity ? held : 0);
  }
  // How much the next read may take: the rest of a large frame and no more, so that the
  // buffer is empty at the frame's end and the next frame needs no move to the front.
  std::size_t read_size() const {
    const std::size_t spare = read_buffer_.spare_capacity();
    const auto awaited = codec_.awaited_length();
    if (!awaited || *awaited < kFramedBufferCapacity || *awaited <= read_buffer_.size()) return spare;
    return static_cast<std::size_t>(std::min<std::uint64_t>(spare, *awaited - read_buffer_.size()));
  }
  // Writes the parts whole in gathered writes, the first `written` bytes of them already sent;
  // what a failed write did not send is kept.
  boost::asio::awaitable<std::optional<IoError>> write_parts(
      std::span<const std::span<const std::uint8_t>> parts, std::size_t written = 0);
  // Keeps what a failed write did not send, in front of the next frame.
  void keep_unwritten(std::span<const std::span<const std::uint8_t>> parts, std::size_t written);

  Stream stream_;
  BytesCodec codec_;
  ByteBuffer read_buffer_{kFramedBufferCapacity};
  ByteBuffer write_buffer_;  // only what a failed write left unsent
  bool readable_ = false;
  bool at_end_ = false;
  bool failed_ = false;
  bool stream_ended_ = false;  // the stream reported its end
  std::function<void(std::size_t)> receive_watch_;
};

template <typename Stream>
template <typename Payload, typename Decode>
boost::asio::awaitable<BasicFrameRead<Payload>> FramedConnection<Stream>::read_with(Decode decode) {
  using Read = BasicFrameRead<Payload>;
  for (;;) {
    if (failed_) {
      // The call after an error reports the end once, then reading starts over.
      failed_ = readable_ = at_end_ = false;
      co_return Read{};
    }
    if (readable_) {
      if (at_end_) co_return decode_at_end<Payload>(decode);
      auto decoded = (codec_.*decode)(read_buffer_);
      if (decoded.frame) co_return Read{std::move(decoded.frame), std::nullopt};
      if (decoded.error) {
        failed_ = true;
        co_return Read{std::nullopt, std::move(decoded.error)};
      }
      readable_ = false;
    }
    if (read_buffer_.spare_capacity() == 0) {
      const std::size_t room = read_buffer_.capacity() - read_buffer_.size();
      if (room >= kFramedBufferCapacity / 2) {
        // The start of a frame moves to the front rather than into a larger buffer.
        read_buffer_.reserve(room);
      } else {
        const std::size_t growth = std::max(kFramedBufferCapacity, read_buffer_.capacity());
        // The old storage and the new one while the bytes move.
        watch_receive(read_buffer_.capacity() + growth);
        read_buffer_.reserve(growth);
      }
    }
    watch_receive(read_buffer_.capacity());
    std::size_t count = 0;
    // A stream that ended brings nothing more; reading it again could wait for ever, as the
    // reactor signals the end only once.
    if (!stream_ended_) {
      boost::system::error_code code;
      const auto spare = read_buffer_.spare().first(read_size());
      count = co_await stream_.async_read_some(
          boost::asio::buffer(spare.data(), spare.size()),
          boost::asio::redirect_error(boost::asio::use_awaitable, code));
      if (code && code != boost::asio::error::eof) {
        failed_ = true;
        co_return Read{std::nullopt, IoError::from_code(code)};
      }
      stream_ended_ = count == 0;
    }
    read_buffer_.commit(count);
    readable_ = true;
    at_end_ = count == 0;
  }
}

template <typename Stream>
template <typename Payload, typename Decode>
BasicFrameRead<Payload> FramedConnection<Stream>::decode_at_end(Decode decode) {
  auto decoded = (codec_.*decode)(read_buffer_);
  if (decoded.frame) return {std::move(decoded.frame), std::nullopt};
  if (!decoded.error && read_buffer_.empty() && !codec_.awaiting_payload()) {
    readable_ = false;
    return {};
  }
  failed_ = true;
  if (decoded.error) return {std::nullopt, std::move(decoded.error)};
  return {std::nullopt, IoError{IoErrorKind::Other, "bytes remaining on stream"}};
}

// The parts of one gathered write that are still to go after `written` bytes went out, the
// empty ones left out.
struct UnwrittenParts {
  std::array<boost::asio::const_buffer, 1 + 2 * kMaxFramesPerWrite> buffers;
  std::size_t count = 0;
  std::span<const boost::asio::const_buffer> span() const { return std::span(buffers).first(count); }
};

inline UnwrittenParts unwritten_parts(std::span<const std::span<const std::uint8_t>> parts,
                                      std::size_t written) {
  UnwrittenParts rest;
  for (const std::span<const std::uint8_t> part : parts) {
    const std::size_t skipped = std::min(written, part.size());
    written -= skipped;
    if (skipped < part.size()) {
      rest.buffers[rest.count++] = boost::asio::buffer(part.data() + skipped, part.size() - skipped);
    }
  }
  return rest;
}

inline std::size_t total_size(std::span<const std::span<const std::uint8_t>> parts) {
  std::size_t total = 0;
  for (const auto part : parts) total += part.size();
  return total;
}

template <typename Stream>
boost::asio::awaitable<std::optional<IoError>> FramedConnection<Stream>::write_frames(
    std::span<const std::span<const std::uint8_t>> payloads) {
  std::array<FrameHeader, kMaxFramesPerWrite> headers;
  while (!payloads.empty()) {
    const auto batch = payloads.first(std::min(payloads.size(), kMaxFramesPerWrite));
    payloads = payloads.subspan(batch.size());
    // What an earlier failed write left, then each header and its payload, go out in one
    // gathered write; the payloads are not copied.
    Parts parts;
    std::size_t count = 0;
    parts[count++] = write_buffer_.readable();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::optional<FrameHeader> header = codec_.header_for(batch[i].size());
      if (!header) {
        // The frames before it still go out, in order.
        auto error = co_await write_parts(std::span(parts).first(count));
        co_return error ? error : overflow_error();
      }
      headers[i] = *header;
      parts[count++] = headers[i].span();
      parts[count++] = batch[i];
    }
    if (auto error = co_await write_parts(std::span(parts).first(count))) co_return error;
  }
  co_return std::nullopt;
}

template <typename Stream>
boost::asio::awaitable<std::optional<IoError>> FramedConnection<Stream>::write_frame(
    std::span<const std::uint8_t> payload) {
  const std::optional<FrameHeader> header = codec_.header_for(payload.size());
  if (!header || !write_buffer_.empty()) {
    const std::span<const std::uint8_t> one[] = {payload};
    co_return co_await write_frames(one);
  }
  const std::span<const std::uint8_t> parts[] = {header->span(), payload};
  if (parts[0].empty() && payload.empty()) co_return std::nullopt;  // an empty raw payload
  const std::array<boost::asio::const_buffer, 2> buffers = {
      boost::asio::buffer(parts[0].data(), parts[0].size()),
      boost::asio::buffer(payload.data(), payload.size())};
  boost::system::error_code code;
  const std::size_t count = co_await stream_.async_write_some(
      buffers, boost::asio::redirect_error(boost::asio::use_awaitable, code));
  if (!code && count == parts[0].size() + payload.size()) co_return std::nullopt;
  if (code) {
    keep_unwritten(parts, count);
    co_return IoError::from_code(code);
  }
  co_return co_await write_parts(parts, count);
}

template <typename Stream>
boost::asio::awaitable<std::optional<IoError>> FramedConnection<Stream>::write_parts(
    std::span<const std::span<const std::uint8_t>> parts, std::size_t written) {
  const std::size_t total = total_size(parts);
  std::optional<IoError> error;
  while (written < total) {
    boost::system::error_code code;
    const auto rest = unwritten_parts(parts, written);
    const std::size_t count = co_await stream_.async_write_some(
        rest.span(), boost::asio::redirect_error(boost::asio::use_awaitable, code));
    written += count;
    if (code) {
      error = IoError::from_code(code);
      break;
    }
    if (count == 0) {
      error = IoError{IoErrorKind::WriteZero, "failed to write frame to transport"};
      break;
    }
  }
  keep_unwritten(parts, written);
  co_return error;
}

template <typename Stream>
void FramedConnection<Stream>::keep_unwritten(std::span<const std::span<const std::uint8_t>> parts,
                                              std::size_t written) {
  if (written == total_size(parts)) {
    write_buffer_.clear();
    return;
  }
  // The rest goes out first with the next frame, so the peer still sees whole frames in order.
  const auto unwritten = unwritten_parts(parts, written);
  ByteBuffer rest;
  for (const boost::asio::const_buffer part : unwritten.span()) {
    rest.append({static_cast<const std::uint8_t*>(part.data()), part.size()});
  }
  write_buffer_ = std::move(rest);
}

using UnixFramedConnection = FramedConnection<boost::asio::local::stream_protocol::socket>;
using TcpFramedConnection = FramedConnection<boost::asio::ip::tcp::socket>;

extern template class FramedConnection<boost::asio::local::stream_protocol::socket>;
extern template class FramedConnection<boost::asio::ip::tcp::socket>;

}  // namespace tov_common::bytes_codec
