#pragma once
#include <string>

#include <boost/asio/awaitable.hpp>

namespace libkestrio::ipc {

// Whether a server answers on the endpoint: any accepted connection for an ordinary postfix,
// a SyncConfig reply with both records within 1000 ms for "_service".
boost::asio::awaitable<bool> probe_running_server(std::string postfix);

}  // namespace libkestrio::ipc
