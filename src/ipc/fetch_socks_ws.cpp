/*
 * Asks the main endpoint for its proxy settings and "allow-websocket" option, and stores the
 * answer locally. The endpoint is resolved, connected to and checked before the request is sent.
 * That request is an empty SocksWs, and only a SocksWs with a value counts as an answer. When one
 * of these steps fails, the locally stored settings are returned unchanged, so a fallback looks to
 * the caller like any other result.
 */
#include "ipc/fetch_socks_ws.h"

#include <sys/stat.h>

#include <filesystem>

#include "config/options.h"
#include "config/proxy.h"
#include "ipc/send_data.h"
#include "platform/macos/peer_credentials.h"

namespace libkestrio::ipc {
namespace {

// Applied to connecting and again to waiting for the reply, so the two waits can add up to 2000
// ms.
constexpr std::uint64_t kTimeoutMs = 1000;

SocksWsSettings local_settings() {
  return {tov_common::config::get_socks(), tov_common::config::lookup_option("allow-websocket")};
}

}  // namespace

bool is_trusted_user_endpoint(const EndpointAddress& address, int socket_fd,
                              const PeerRules& rules) {
  const std::string parent = std::filesystem::path(address.path).parent_path().string();
  struct stat dir {};
  // lstat does not follow a symbolic link, so a link in place of the directory fails S_ISDIR. The
  // mask keeps the setuid, setgid and sticky bits, so 01700 is refused just like 0755.
  if (lstat(parent.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || dir.st_uid != address.uid ||
      (dir.st_mode & 07777) != 0700) {
    return false;
  }
  const platform::PeerCredentials peer = platform::peer_credentials(socket_fd);
  // The peer may run as root as well as the address's user; an unknown uid is refused.
  if (!peer.uid || (*peer.uid != address.uid && *peer.uid != 0)) return false;
  // The main endpoint is served by the application, the service's sibling.
  return !check_peer_executable(peer.pid, "", true, rules).has_value();
}

boost::asio::awaitable<SocksWsSettings> fetch_socks_ws(UserEndpointSources sources,
                                                       PeerRules rules) {
  auto address = resolve_endpoint("", sources);
  const auto* endpoint = std::get_if<EndpointAddress>(&address);
  if (endpoint == nullptr) co_return local_settings();
  auto connected = co_await connect_socket_timeout(endpoint->path, kTimeoutMs);
  auto* connection = std::get_if<IpcConnection>(&connected);
  if (connection == nullptr ||
      !is_trusted_user_endpoint(*endpoint, connection->stream().native_handle(), rules)) {
    co_return local_settings();
  }
  const Data request{data::SocksWs{}};
  // A result that tests true is an error, so the reply is awaited only after the request went out.
  if (co_await send_data(*connection, request)) co_return local_settings();
  ReceiveResult reply = co_await receive_data_timeout(*connection, kTimeoutMs);
  auto* message = std::get_if<Data>(&reply);
  auto* socks_ws = message ? std::get_if<data::SocksWs>(message) : nullptr;
  if (socks_ws == nullptr || !socks_ws->value) co_return local_settings();
  // Both stores read the pair that the return below moves from, so they have to come first.
  tov_common::config::set_socks(socks_ws->value->first);
  tov_common::config::store_option("allow-websocket", socks_ws->value->second);
  co_return std::move(*socks_ws->value);
}

boost::asio::awaitable<SocksWsSettings> fetch_socks_ws() {
  return fetch_socks_ws(UserEndpointSources{}, PeerRules{});
}

}  // namespace libkestrio::ipc
