/*
 * Opens a client WebSocket for a URL, starting from the TLS kind and certificate choice remembered
 * for it, and hands back the connection with the server's TCP endpoint and the timeout.
 */
#include "websocket/open_websocket_stream.h"

#include "stream/coroutine_frame.h"

#include "tls/tls_config_cache.h"
#include "websocket/websocket_connect.h"

namespace tov_common::websocket {

boost::asio::awaitable<stream::Result<OpenedWebSocket, bytes_codec::IoError>> open_websocket_stream(
    std::string url, std::uint64_t timeout_ms) {
  const auto remembered_kind = tls::remembered_tls_type(url);
  const auto accept_invalid = tls::remembered_accept_invalid(url);
  // The remembered certificate choice fills both fields: the first changes as attempts fail, the
  // second keeps the starting value for a switch to the system TLS.
  WebSocketAttempt first{url, timeout_ms, remembered_kind.value_or(tls::TlsType::PortableTls),
                         accept_invalid, accept_invalid, remembered_kind.has_value()};
  auto connected = co_await websocket_connect(std::move(first));
  if (!connected) co_return std::move(connected).error();
  boost::system::error_code code;
  const auto peer = connected->socket().remote_endpoint(code);
  if (code) co_return bytes_codec::IoError::from_code(code);
  co_return OpenedWebSocket{std::move(connected).value(), peer, timeout_ms};
}

}  // namespace tov_common::websocket
