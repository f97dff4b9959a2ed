#pragma once
// A stream socket with its frame codec: reads and writes whole frames.
#include <algorithm>
#include <array>
#include <cstddef>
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
struct FrameRead {
  std::optional<Frame> frame;
  std::optional<IoError> error;
  bool end_of_stream() const { return !frame && !error; }
};

// `Stream` is any Asio stream with async_read_some and async_write_some.
template <typename Stream>
class FramedConnection {
 public:
  explicit FramedConnection(Stream stream, BytesCodec codec = {})
      : stream_(std::move(stream)), codec_(codec) {}

  Stream& stream() { return stream_; }
  BytesCodec& codec() { return codec_; }

  // Reads until the codec yields a frame; a peer that stops inside a frame is an error.
  boost::asio::awaitable<FrameRead> read_frame();
  // Writes one frame, after anything an earlier failed write left, before it returns.
  boost::asio::awaitable<std::optional<IoError>> write_frame(std::span<const std::uint8_t> payload);

 private:
  FrameRead decode_at_end();
  // Keeps what a failed write did not send, in front of the next frame.
  void keep_unwritten(const std::array<std::span<const std::uint8_t>, 3>& parts, std::size_t written);

  Stream stream_;
  BytesCodec codec_;
  ByteBuffer read_buffer_{kFramedBufferCapacity};
  ByteBuffer write_buffer_;  // only what a failed write left unsent
  bool readable_ = false;
  bool at_end_ = false;
  bool failed_ = false;
  bool stream_ended_ = false;  // the stream reported its end
};

template <typename Stream>
boost::asio::awaitable<FrameRead> FramedConnection<Stream>::read_frame() {
  for (;;) {
    if (failed_) {
      // The call after an error reports the end once, then reading starts over.
      failed_ = readable_ = at_end_ = false;
      co_return FrameRead{};
    }
    if (readable_) {
      if (at_end_) co_return decode_at_end();
      Decoded decoded = codec_.decode(read_buffer_);
      if (decoded.frame) co_return FrameRead{std::move(decoded.frame), std::nullopt};
      if (decoded.error) {
        failed_ = true;
        co_return FrameRead{std::nullopt, std::move(decoded.error)};
      }
      readable_ = false;
    }
    if (read_buffer_.spare_capacity() == 0) {
      read_buffer_.reserve(std::max(kFramedBufferCapacity, read_buffer_.capacity()));
    }
    std::size_t count = 0;
    // A stream that ended brings nothing more; reading it again could wait for ever, as the
    // reactor signals the end only once.
    if (!stream_ended_) {
      boost::system::error_code code;
      const auto spare = read_buffer_.spare();
      count = co_await stream_.async_read_some(
          boost::asio::buffer(spare.data(), spare.size()),
          boost::asio::redirect_error(boost::asio::use_awaitable, code));
      if (code && code != boost::asio::error::eof) {
        failed_ = true;
        co_return FrameRead{std::nullopt, IoError::from_code(code)};
      }
      stream_ended_ = count == 0;
    }
    read_buffer_.commit(count);
    readable_ = true;
    at_end_ = count == 0;
  }
}

template <typename Stream>
FrameRead FramedConnection<Stream>::decode_at_end() {
  Decoded decoded = codec_.decode(read_buffer_);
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
template <std::size_t N>
struct UnwrittenParts {
  std::array<boost::asio::const_buffer, N> buffers;
  std::size_t count = 0;
  std::span<const boost::asio::const_buffer> span() const { return std::span(buffers).first(count); }
};

template <std::size_t N>
UnwrittenParts<N> unwritten_parts(const std::array<std::span<const std::uint8_t>, N>& parts,
                                  std::size_t written) {
  UnwrittenParts<N> rest;
  for (const std::span<const std::uint8_t> part : parts) {
    const std::size_t skipped = std::min(written, part.size());
    written -= skipped;
    if (skipped < part.size()) {
      rest.buffers[rest.count++] = boost::asio::buffer(part.data() + skipped, part.size() - skipped);
    }
  }
  return rest;
}

template <typename Stream>
boost::asio::awaitable<std::optional<IoError>> FramedConnection<Stream>::write_frame(
    std::span<const std::uint8_t> payload) {
  const std::optional<FrameHeader> header = codec_.header_for(payload.size());
  if (!header) co_return overflow_error();
  // What an earlier failed write left, the header and the payload go out in one gathered
  // write; the payload is not copied.
  const std::array<std::span<const std::uint8_t>, 3> parts{write_buffer_.readable(), header->span(),
                                                          payload};
  const std::size_t total = parts[0].size() + parts[1].size() + parts[2].size();
  std::size_t written = 0;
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
void FramedConnection<Stream>::keep_unwritten(const std::array<std::span<const std::uint8_t>, 3>& parts,
                                              std::size_t written) {
  if (written == parts[0].size() + parts[1].size() + parts[2].size()) {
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
