#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "bytes_codec/framed_connection.h"
#include "bytes_codec/io_error.h"
#include "protos/rendezvous_envelope.h"
#include "stream/frame_cipher.h"
#include "tcp/tunnel_stream.h"
#include "websocket/open_websocket_stream.h"

namespace tov_common::stream {

inline constexpr std::uint64_t kDefaultReceiveTimeoutMs = 18000;

// One read: a frame, an error, or neither at the end of the stream.
struct FrameResult {
  std::optional<Payload> frame;
  std::optional<bytes_codec::IoError> error;
  bool end_of_stream() const { return !frame && !error; }
};

// One read whose frame lies in the stream's receive buffer, valid until its next read.
struct FrameView {
  std::optional<std::span<const std::uint8_t>> frame;
  std::optional<bytes_codec::IoError> error;
  bool end_of_stream() const { return !frame && !error; }
};

using TcpConnection = bytes_codec::FramedConnection<tcp::TunnelStream>;

// A connection to a server: framed TCP or WebSocket, optionally sealed by a FrameCipher.
// Used by one task at a time; dropping it closes the connection.
class TransportStream {
 public:
  static TransportStream tcp(tcp::TunnelStream tunnel, boost::asio::ip::tcp::endpoint local_address);
  static TransportStream websocket(websocket::OpenedWebSocket opened);

  // Attaches the cipher agreed with the peer; it stays for the stream's life.
  void set_cipher(std::unique_ptr<FrameCipher> cipher);
  bool is_websocket() const { return std::get_if<WebSocketKind>(&kind_) != nullptr; }
  // The local end of a TCP stream, the server's end of a WebSocket stream.
  boost::asio::ip::tcp::endpoint local_addr() const;
  std::uint64_t write_timeout_ms() const;

  boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_payload(
      std::span<const std::uint8_t> payload);
  // Writes queued payloads in order; on TCP several frames go out in each gathered write.
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_payloads(
      std::span<const std::span<const std::uint8_t>> payloads);
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> send(protos::RendezvousEnvelope& envelope);
  boost::asio::awaitable<FrameResult> next_frame();
  // An expired time-out counts as the end of the stream.
  boost::asio::awaitable<FrameResult> next_frame_timeout(std::uint64_t timeout_ms);
  // The same frames opened where they were received, with no allocation or copy per frame.
  boost::asio::awaitable<FrameView> next_frame_view();
  boost::asio::awaitable<FrameView> next_frame_view_timeout(std::uint64_t timeout_ms);
  // The next envelope that is not member 25, within at most two reads; none on any failure.
  boost::asio::awaitable<std::optional<protos::RendezvousEnvelope>> recv_timeout(
      std::optional<std::uint64_t> timeout_ms = std::nullopt);

 private:
  struct TcpKind {
    TcpConnection connection;
    boost::asio::ip::tcp::endpoint local_address;
    std::uint64_t write_timeout_ms = 0;
  };
  struct WebSocketKind {
    websocket::WebSocketConnection connection;
    boost::asio::ip::tcp::endpoint peer_address;
    std::uint64_t write_timeout_ms = 0;
    bool ended = false;
  };

  explicit TransportStream(std::variant<TcpKind, WebSocketKind> kind) : kind_(std::move(kind)) {}
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> seal_and_write(
      std::span<const std::uint8_t> payload);
  // Writes one payload that is sealed already (or needs no seal).
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_ready(
      std::span<const std::uint8_t> payload);
  // Writes payloads that are sealed already (or need no seal), within the write time-out.
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_sealed(
      std::span<const std::span<const std::uint8_t>> payloads);
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_sealed_one(
      std::span<const std::uint8_t> payload);
  boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_unlimited(
      std::span<const std::span<const std::uint8_t>> payloads);
  static boost::asio::awaitable<std::optional<bytes_codec::IoError>> write_websocket(
      WebSocketKind& websocket, std::span<const std::span<const std::uint8_t>> payloads);
  boost::asio::awaitable<FrameView> next_tcp_frame(TcpKind& tcp);
  boost::asio::awaitable<FrameView> next_websocket_frame(WebSocketKind& websocket);
  FrameView opened(std::span<std::uint8_t> frame);

  std::variant<TcpKind, WebSocketKind> kind_;
  std::unique_ptr<FrameCipher> cipher_;
  std::vector<Payload> sealed_;  // reused for the sealed payloads of each write
  std::vector<std::span<const std::uint8_t>> sealed_views_;
  boost::beast::flat_buffer websocket_message_;  // reused for every received message
};

// Suspends the calling task; a negative or non-finite count does not wait.
boost::asio::awaitable<void> sleep_secs(float seconds);

}  // namespace tov_common::stream
