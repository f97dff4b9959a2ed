#pragma once
// The configuration exchange: a request is answered with both records, a replacement stores them.
#include <boost/asio/awaitable.hpp>

#include "ipc/data.h"
#include "ipc/ipc_connection.h"

namespace libkestrio::ipc {

boost::asio::awaitable<void> exchange_config(IpcConnection& connection, data::SyncConfig message);

}  // namespace libkestrio::ipc
