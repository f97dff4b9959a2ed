#pragma once
// Setting up the listening end of an endpoint: directory, single-start probe, stale entries,
// socket and pid file.
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "ipc/ipc_connection.h"

namespace libkestrio::ipc {

using Listener = boost::asio::local::stream_protocol::acceptor;

boost::asio::awaitable<std::variant<Listener, IpcError>> bind_server(std::string postfix);

}  // namespace libkestrio::ipc
