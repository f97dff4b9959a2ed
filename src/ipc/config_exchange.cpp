/*
 * Answers a SyncConfig message with one reply: both stored records when it has no value, or an
 * empty SyncConfig once its pair has been stored.
 */
#include "ipc/config_exchange.h"

#include "config/record_exchange.h"
#include "ipc/reply_failure.h"
#include "ipc/send_data.h"
#include "server/restart_guard.h"

namespace libkestrio::ipc {

boost::asio::awaitable<void> exchange_config(IpcConnection& connection, data::SyncConfig message) {
  namespace config = tov_common::config;
  if (!message.value) {
    Data reply{data::SyncConfig{std::pair{config::get_config(), config::get_config2()}}};
    if (auto error = co_await send_data(connection, reply)) {
      log_reply_failure(connection.stream().get_executor(), *error);
    }
    co_return;
  }
  auto records = std::move(message.value);
  // Declared before the stores and held until the coroutine ends, so its scope also spans the
  // awaited reply.
  server::RestartGuard guard;
  config::set_config(std::move(records->first));
  config::set_config2(std::move(records->second));
  const Data reply{data::SyncConfig{}};
  if (auto error = co_await send_data(connection, reply)) {
    // The new records stay stored even when the reply fails.
    log_reply_failure(connection.stream().get_executor(), *error);
  }
}

}  // namespace libkestrio::ipc
