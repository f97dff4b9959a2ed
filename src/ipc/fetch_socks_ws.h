#pragma once
// The proxy and WebSocket choice of the running application, from its main endpoint.
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "config/config2.h"
#include "ipc/connect.h"
#include "ipc/peer_verification.h"

namespace libkestrio::ipc {

using SocksWsSettings = std::pair<std::optional<tov_common::config::Socks5Server>, std::string>;

// Whether the endpoint may be trusted: its directory owned by the user with mode 0700, and the
// answering process run by that user or root from this program's executable or its sibling.
bool is_trusted_user_endpoint(const EndpointAddress& address, int socket_fd, const PeerRules& rules);

// Adopts and returns the application's settings; the local ones when it does not answer in
// time or cannot be trusted. Never fails.
boost::asio::awaitable<SocksWsSettings> fetch_socks_ws(UserEndpointSources sources,
                                                       PeerRules rules);
boost::asio::awaitable<SocksWsSettings> fetch_socks_ws();

}  // namespace libkestrio::ipc
