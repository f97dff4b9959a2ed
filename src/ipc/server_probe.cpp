/*
 * Probes an endpoint by connecting to it. For an ordinary postfix the connection is proof enough;
 * the service endpoint must also answer a SyncConfig request.
 */
#include "ipc/server_probe.h"

#include "ipc/connect.h"
#include "ipc/postfix.h"
#include "ipc/send_data.h"

namespace libkestrio::ipc {

inline constexpr std::uint64_t kProbeTimeoutMs = 1000;

boost::asio::awaitable<bool> probe_running_server(std::string postfix) {
  auto connected = co_await connect(kProbeTimeoutMs, postfix);
  auto* connection = std::get_if<IpcConnection>(&connected);
  if (connection == nullptr) co_return false;
  if (postfix != kServicePostfix) co_return true;
  const Data request{data::SyncConfig{}};
  // send_data returns an error or nothing, so a true value here means that the write failed.
  if (co_await send_data(*connection, request)) co_return false;
  const ReceiveResult reply = co_await receive_data_timeout(*connection, kProbeTimeoutMs);
  const auto* message = std::get_if<Data>(&reply);
  if (message == nullptr) co_return false;
  const auto* sync = std::get_if<data::SyncConfig>(message);
  // The request goes out with an empty value, so a reply counts only if its value is filled.
  co_return sync != nullptr && sync->value.has_value();
}

}  // namespace libkestrio::ipc
