#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "stream/result.h"
#include "websocket/websocket_connection.h"

namespace tov_common::websocket {

struct OpenedWebSocket {
  WebSocketConnection connection;
  boost::asio::ip::tcp::endpoint peer_address;  // the server's end of the TCP connection
  std::uint64_t timeout_ms = 0;
};

// Connects with the start values the per-host TLS memory gives for the URL.
boost::asio::awaitable<stream::Result<OpenedWebSocket, bytes_codec::IoError>> open_websocket_stream(
    std::string url, std::uint64_t timeout_ms);

}  // namespace tov_common::websocket
