/*
 * Reaches the TCP socket under either layer, going through TLS when it is present.
 */
#include "tcp/tunnel_stream.h"

namespace tov_common::tcp {

boost::asio::ip::tcp::socket& TunnelStream::socket() {
  if (auto* tls = std::get_if<TlsSocket>(&layer_)) return tls->next_layer();
  return std::get<boost::asio::ip::tcp::socket>(layer_);
}

}  // namespace tov_common::tcp
