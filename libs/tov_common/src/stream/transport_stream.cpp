/*
 * Carries frames over either framed TCP or WebSocket behind one interface, with optional sealing
 * by a cipher. Outgoing payloads are sealed first if a cipher is set, then written under the
 * transport's time limit. Incoming frames are opened where they lie in the receive buffer and
 * handed out as views; the owning variants copy them. Sealing buffers, the WebSocket receive
 * buffer and the cipher's counters are shared between calls, so sends must not overlap one
 * another, nor may receives.
 */
#include "stream/transport_stream.h"

#include "stream/coroutine_frame.h"

#include <chrono>
#include <cmath>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "config/log.h"
#include "protos/rendezvous_messages.h"
#include "stream/timeout.h"

namespace tov_common::stream {

namespace {

namespace asio = boost::asio;
namespace ws = boost::beast::websocket;
using bytes_codec::IoError;

constexpr const char* kWebSocketTarget = "tov_common::websocket";
// Lets recv_timeout pass over one skipped message; a second one in a row ends the call with none.
constexpr int kMaxReceiveReads = 2;

template <typename WebSocket>
asio::awaitable<boost::system::error_code> write_message(WebSocket& socket,
                                                         std::span<const std::uint8_t> payload) {
  boost::system::error_code code;
  // Sets the type of the message about to be written, so it must come before the write.
  socket.binary(true);
  co_await socket.async_write(asio::buffer(payload.data(), payload.size()),
                              asio::redirect_error(asio::use_awaitable, code));
  co_return code;
}

struct WebSocketMessage {
  boost::system::error_code code;
  bool text = false;
};

// Reads the next message into `buffer`, which is emptied first.
template <typename WebSocket>
asio::awaitable<WebSocketMessage> read_message(WebSocket& socket, boost::beast::flat_buffer& buffer) {
  buffer.clear();
  WebSocketMessage message;
  co_await socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, message.code));
  // The type is known only after a message has been read successfully.
  if (!message.code) message.text = socket.got_text();
  co_return message;
}

// Gives the caller bytes of its own, because a view's bytes lie in a receive buffer that later
// reads reuse.
FrameResult copied(const FrameView& view) {
  if (!view.frame) return {std::nullopt, view.error};
  return {Payload(view.frame->begin(), view.frame->end()), std::nullopt};
}

}  // namespace

TransportStream TransportStream::tcp(tcp::TunnelStream tunnel, asio::ip::tcp::endpoint local_address) {
  // The last value is the write limit, and 0 means that writes may wait without end.
  return TransportStream(TcpKind{TcpConnection(std::move(tunnel)), local_address, 0});
}

TransportStream TransportStream::websocket(websocket::OpenedWebSocket opened) {
  return TransportStream(WebSocketKind{std::move(opened.connection), opened.peer_address,
                                       opened.timeout_ms, false});
}

// Affects frames sealed or opened from now on, with the counters the new cipher brings; null turns
// sealing off. Both ends have to switch at the same frame.
void TransportStream::set_cipher(std::unique_ptr<FrameCipher> cipher) { cipher_ = std::move(cipher); }

asio::ip::tcp::endpoint TransportStream::local_addr() const {
  if (const auto* tcp = std::get_if<TcpKind>(&kind_)) return tcp->local_address;
  // A WebSocket stream stores no local endpoint, so this gives the peer's address instead.
  return std::get<WebSocketKind>(kind_).peer_address;
}

std::uint64_t TransportStream::write_timeout_ms() const {
  return std::visit([](const auto& kind) { return kind.write_timeout_ms; }, kind_);
}

asio::awaitable<std::optional<IoError>> TransportStream::write_websocket(
    WebSocketKind& websocket, std::span<const std::span<const std::uint8_t>> payloads) {
  // One message is sent per payload, in order. The first error stops the loop, and payloads before
  // it have already been written.
  for (const auto payload : payloads) {
    const auto write = [payload](auto& socket) { return write_message(socket, payload); };
    const auto code = co_await std::visit(write, websocket.connection.stream);
    if (code) co_return IoError::from_code(code);
  }
  co_return std::nullopt;
}

// Returns the writer's own task rather than awaiting it in one more.
asio::awaitable<std::optional<IoError>> TransportStream::write_unlimited(
    std::span<const std::span<const std::uint8_t>> payloads) {
  if (auto* tcp = std::get_if<TcpKind>(&kind_)) return tcp->connection.write_frames(payloads);
  return write_websocket(std::get<WebSocketKind>(kind_), payloads);
}

asio::awaitable<std::optional<IoError>> TransportStream::write_payload(
    std::span<const std::uint8_t> payload) {
  if (cipher_) return seal_and_write(payload);
  // The span is borrowed, so the caller must keep its bytes in place until the returned task has
  // finished.
  return write_ready(payload);
}

// Sealed when the send runs, not when it is asked for, so the counters follow the order on the
// wire and a send never run seals nothing.
asio::awaitable<std::optional<IoError>> TransportStream::seal_and_write(
    std::span<const std::uint8_t> payload) {
  // The first buffer is kept from send to send to save allocations. The write below reads from it,
  // so it must not be sealed into again until that write ends.
  if (sealed_.empty()) sealed_.resize(1);
  encrypt_frame_into(*cipher_, payload, sealed_.front());
  co_return co_await write_ready(sealed_.front());
}

// Not a coroutine: on TCP without a time-out the framed writer's own task is returned, so a
// frame costs one task, no allocation and no copy.
asio::awaitable<std::optional<IoError>> TransportStream::write_ready(
    std::span<const std::uint8_t> payload) {
  auto* tcp = std::get_if<TcpKind>(&kind_);
  if (tcp != nullptr && tcp->write_timeout_ms == 0) return tcp->connection.write_frame(payload);
  return write_sealed_one(payload);
}

asio::awaitable<std::optional<IoError>> TransportStream::write_sealed_one(
    std::span<const std::uint8_t> payload) {
  // The writer takes a list of spans, and this one-element list must outlive the write; living in
  // this coroutine's frame, it does.
  const std::span<const std::uint8_t> one[] = {payload};
  co_return co_await write_sealed(one);
}

asio::awaitable<std::optional<IoError>> TransportStream::write_payloads(
    std::span<const std::span<const std::uint8_t>> payloads) {
  if (cipher_) {
    // Sealed in order, so the counters follow the order on the wire.
    if (sealed_.size() < payloads.size()) sealed_.resize(payloads.size());
    sealed_views_.clear();
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      encrypt_frame_into(*cipher_, payloads[i], sealed_[i]);
      // The view is taken after sealing, because sealing resizes the buffer and may move its
      // bytes.
      sealed_views_.emplace_back(sealed_[i]);
    }
    payloads = sealed_views_;
  }
  co_return co_await write_sealed(payloads);
}

asio::awaitable<std::optional<IoError>> TransportStream::write_sealed(
    std::span<const std::span<const std::uint8_t>> payloads) {
  const std::uint64_t limit = write_timeout_ms();
  if (limit == 0) co_return co_await write_unlimited(payloads);
  // One limit covers the whole batch, not each payload. With 3000 ms, ten payloads have 3 seconds
  // together.
  auto outcome = co_await within(limit, write_unlimited(payloads));
  // The counters are not turned back for frames sealed before the time ran out.
  if (!outcome) co_return timeout_error();
  co_return std::move(*outcome);
}

asio::awaitable<std::optional<IoError>> TransportStream::send(protos::RendezvousEnvelope& envelope) {
  const auto bytes = protos::write_rendezvous_envelope(envelope);
  // An envelope that cannot be written fails before sealing, so the outgoing counter stays where
  // it was.
  if (!bytes) co_return IoError{bytes_codec::IoErrorKind::InvalidInput, bytes.error(), {}};
  co_return co_await write_payload(bytes.value());
}

FrameView TransportStream::opened(std::span<std::uint8_t> frame) {
  if (cipher_) {
    // On success the span has been narrowed to the plaintext; on failure no view of the received
    // bytes is handed out.
    if (auto error = decrypt_frame_in_place(*cipher_, frame)) return {std::nullopt, std::move(error)};
  }
  return {frame, std::nullopt};
}

asio::awaitable<FrameView> TransportStream::next_tcp_frame(TcpKind& tcp) {
  auto read = co_await tcp.connection.read_frame_in_place();
  if (!read.frame) co_return FrameView{std::nullopt, std::move(read.error)};
  co_return opened(*read.frame);
}

asio::awaitable<FrameView> TransportStream::next_websocket_frame(WebSocketKind& websocket) {
  // Once the stream has ended, later calls report the end again without touching the socket.
  if (websocket.ended) co_return FrameView{};
  // Ping, pong and close frames are answered inside the read and never surface.
  const auto read = [this](auto& socket) { return read_message(socket, websocket_message_); };
  auto message = co_await std::visit(read, websocket.connection.stream);
  // A regular close is the end of the stream, not a failure: the view has neither frame nor error.
  if (message.code == ws::error::closed) {
    websocket.ended = true;
    co_return FrameView{};
  }
  if (message.code) {
    // A failed read is final too. The error is reported once, and calls after it see a plain end.
    websocket.ended = true;
    TOV_LOG(kWebSocketTarget, err, "{}", message.code.message());
    co_return FrameView{std::nullopt, IoError{bytes_codec::IoErrorKind::Other,
                                              "WebSocket protocol error: " + message.code.message(),
                                              message.code}};
  }
  const auto data = websocket_message_.data();
  // A flat buffer keeps the message in one piece, so one span covers it. The next read clears the
  // buffer, which ends the life of this view.
  const std::span<std::uint8_t> bytes(static_cast<std::uint8_t*>(data.data()), data.size());
  if (message.text) co_return FrameView{bytes, std::nullopt};
  co_return opened(bytes);
}

// Not a coroutine: the reader's own task is returned rather than awaited in one more.
asio::awaitable<FrameView> TransportStream::next_frame_view() {
  if (auto* tcp = std::get_if<TcpKind>(&kind_)) return next_tcp_frame(*tcp);
  return next_websocket_frame(std::get<WebSocketKind>(kind_));
}

asio::awaitable<FrameView> TransportStream::next_frame_view_timeout(std::uint64_t timeout_ms) {
  auto outcome = co_await within(timeout_ms, next_frame_view());
  // A time-out looks the same as the end of the stream, with no frame and no error; a caller
  // cannot tell them apart here.
  if (!outcome) co_return FrameView{};
  co_return std::move(*outcome);
}

asio::awaitable<FrameResult> TransportStream::next_frame() {
  co_return copied(co_await next_frame_view());
}

asio::awaitable<FrameResult> TransportStream::next_frame_timeout(std::uint64_t timeout_ms) {
  co_return copied(co_await next_frame_view_timeout(timeout_ms));
}

asio::awaitable<std::optional<protos::RendezvousEnvelope>> TransportStream::recv_timeout(
    std::optional<std::uint64_t> timeout_ms) {
  const std::uint64_t limit = timeout_ms.value_or(kDefaultReceiveTimeoutMs);
  for (int read = 0; read < kMaxReceiveReads; ++read) {
    // Each read gets the full limit, so with 1000 ms a skipped first message can stretch the call
    // to nearly 2 seconds.
    const auto result = co_await next_frame_view_timeout(limit);
    // Time-out, end of stream and read errors all come back as none.
    if (!result.frame) co_return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(result.frame->data()),
                                 result.frame->size());
    auto envelope = protos::read_rendezvous_envelope(bytes);
    if (!envelope) co_return std::nullopt;
    if (envelope->member_field() != protos::kSkippedMember) co_return std::move(envelope).value();
  }
  co_return std::nullopt;
}

asio::awaitable<void> sleep_secs(float seconds) {
  // Not-a-number and infinity are turned away first, since converting them to whole nanoseconds
  // would be undefined; zero and negative times return at once.
  if (!std::isfinite(seconds) || seconds <= 0) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The float is widened to double before it is scaled: 0.5 becomes 500000000 nanoseconds.
  timer.expires_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(seconds)));
  // A cancelled timer just ends the sleep early, without an exception.
  boost::system::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace tov_common::stream
