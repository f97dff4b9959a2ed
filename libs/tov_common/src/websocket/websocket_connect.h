#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "bytes_codec/io_error.h"
#include "stream/result.h"
#include "tls/tls_type.h"
#include "websocket/websocket_connection.h"

namespace tov_common::websocket {

// The state of one connection attempt; a retry is a new attempt.
struct WebSocketAttempt {
  std::string url;
  std::uint64_t timeout_ms = 0;
  tls::TlsType kind = tls::TlsType::PortableTls;
  tls::AcceptInvalid accept_invalid;
  tls::AcceptInvalid initial_accept_invalid;
  bool kind_was_remembered = false;
};

using WebSocketResult = stream::Result<WebSocketConnection, bytes_codec::IoError>;

// Connects to a "ws://" or "wss://" URL, each attempt within timeout_ms, falling back over
// the TLS set-ups; what worked is remembered for the host.
boost::asio::awaitable<WebSocketResult> websocket_connect(WebSocketAttempt attempt);

}  // namespace tov_common::websocket
