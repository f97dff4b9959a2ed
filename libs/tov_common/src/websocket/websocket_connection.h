#pragma once

#include <memory>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "tcp/tunnel_stream.h"

namespace tov_common::websocket {

using PlainWebSocket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
using TlsWebSocket = boost::beast::websocket::stream<tcp::TlsSocket>;

// A client WebSocket over plain TCP or TLS; the context holds the TLS layer's verifier.
struct WebSocketConnection {
  std::variant<PlainWebSocket, TlsWebSocket> stream;
  std::shared_ptr<boost::asio::ssl::context> context;

  boost::asio::ip::tcp::socket& socket();
};

}  // namespace tov_common::websocket
