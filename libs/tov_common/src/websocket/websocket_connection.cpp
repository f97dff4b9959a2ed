/*
 * Reaches the TCP socket under either stream: two layers down through TLS, one layer down without
 * it.
 */
#include "websocket/websocket_connection.h"

namespace tov_common::websocket {

boost::asio::ip::tcp::socket& WebSocketConnection::socket() {
  if (auto* tls = std::get_if<TlsWebSocket>(&stream)) return tls->next_layer().next_layer();
  return std::get<PlainWebSocket>(stream).next_layer();
}

}  // namespace tov_common::websocket
