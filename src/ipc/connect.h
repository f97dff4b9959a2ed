#pragma once
// Connecting to the endpoint of a postfix.
#include <cstdint>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "ipc/ipc_connection.h"
#include "ipc/user_endpoint_lookup.h"

namespace libkestrio::ipc {

// The socket of an endpoint and the user whose directory holds it.
struct EndpointAddress {
  std::string path;
  std::uint32_t uid = 0;
};

// ipc_socket_path(postfix) for the effective user; for root on the main endpoint with the
// thread's lookup switch on, the main endpoint of the user running the application.
std::variant<EndpointAddress, IpcError> resolve_endpoint(const std::string& postfix,
                                                         const UserEndpointSources& sources = {});

boost::asio::awaitable<std::variant<IpcConnection, IpcError>> connect(
    std::uint64_t ms, std::string postfix, UserEndpointSources sources);
// With the system's process table and console.
boost::asio::awaitable<std::variant<IpcConnection, IpcError>> connect(std::uint64_t ms,
                                                                      std::string postfix);

}  // namespace libkestrio::ipc
