/*
 * Picks a socket path from the postfix and the effective user, then opens a connection to it. The
 * address is resolved first, and a failed lookup is returned as the IpcError without a socket
 * being tried. The timeout covers only the connecting step.
 */
#include "ipc/connect.h"

#include <unistd.h>

#include "config/paths.h"

namespace libkestrio::ipc {

std::variant<EndpointAddress, IpcError> resolve_endpoint(const std::string& postfix,
                                                         const UserEndpointSources& sources) {
  const std::uint32_t euid = geteuid();
  // The lookup needs all three: euid 0, an empty postfix and the switch on. Root with postfix "x"
  // still gets ipc_socket_path("x") and uid 0.
  if (euid != 0 || !postfix.empty() || !user_endpoint_lookup()) {
    return EndpointAddress{tov_common::config::ipc_socket_path(postfix), euid};
  }
  auto user = find_server_user(sources);
  if (auto* error = std::get_if<std::string>(&user)) return IpcError{std::move(*error)};
  const std::uint32_t uid = std::get<std::uint32_t>(user);
  return EndpointAddress{tov_common::config::ipc_socket_dir(uid, "") + "/ipc", uid};
}

// Parameters are taken by value because the coroutine starts only when awaited, after a caller's
// temporaries may be gone.
boost::asio::awaitable<std::variant<IpcConnection, IpcError>> connect(std::uint64_t ms,
                                                                      std::string postfix,
                                                                      UserEndpointSources sources) {
  auto address = resolve_endpoint(postfix, sources);
  if (auto* error = std::get_if<IpcError>(&address)) co_return std::move(*error);
  co_return co_await connect_socket_timeout(std::get<EndpointAddress>(address).path, ms);
}

boost::asio::awaitable<std::variant<IpcConnection, IpcError>> connect(std::uint64_t ms,
                                                                      std::string postfix) {
  // Not a coroutine itself: the sources are built here, never as a coroutine's default argument.
  return connect(ms, std::move(postfix), UserEndpointSources{});
}

}  // namespace libkestrio::ipc
