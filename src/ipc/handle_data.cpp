#include "ipc/handle_data.h"

#include "ipc/config_exchange.h"

namespace libkestrio::ipc {

boost::asio::awaitable<void> handle_data(IpcConnection& connection, Data message) {
  if (auto* sync = std::get_if<data::SyncConfig>(&message)) {
    co_await exchange_config(connection, std::move(*sync));
  }
}

}  // namespace libkestrio::ipc
