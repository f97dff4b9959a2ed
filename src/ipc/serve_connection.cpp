/*
 * Serves one connection from its first frame to its end. Each round receives one message, ends on
 * an error, applies the stricter rules of the service endpoint and awaits handle_data before
 * reading again, so messages of a connection are handled one after another in order of arrival.
 */
#include "ipc/serve_connection.h"

#include "common/log_targets.h"
#include "config/log.h"
#include "ipc/handle_data.h"
#include "ipc/log_values.h"
#include "ipc/postfix.h"
#include "platform/macos/peer_credentials.h"

namespace libkestrio::ipc {

boost::asio::awaitable<void> serve_connection(IpcConnection connection, std::string postfix,
                                              std::uint64_t idle_limit_ms,
                                              std::shared_ptr<ReceiveMemoryBound> memory) {
  const bool service = postfix == kServicePostfix;
  // A local is destroyed before the coroutine's parameters, so the watch goes while the connection
  // it refers to still exists.
  const auto watch = memory ? memory->watch(connection) : nullptr;
  // Set before the first receive so that it covers the first frame too.
  if (is_protected_postfix(postfix)) connection.codec().set_length_limit(kProtectedFrameLimit);
  for (;;) {
    // The limit starts anew with each receive; it does not cap the connection's whole life.
    ReceiveResult received = service ? co_await receive_data_timeout(connection, idle_limit_ms)
                                     : co_await receive_data(connection);
    if (auto* error = std::get_if<IpcError>(&received)) {
      if (error->frame_too_long) {
        TOV_LOG(kIpcTarget, warn,
                "Closed ipc '{}' connection: a frame longer than {} bytes was announced", postfix,
                kProtectedFrameLimit);
      } else if (error->timed_out) {
        TOV_LOG(kIpcTarget, trace, "Closed ipc '{}' connection: no complete frame in {} ms",
                postfix, idle_limit_ms);
      } else {
        TOV_LOG(kIpcTarget, trace, "ipc '{}' connection closed: {}", postfix, error->text);
      }
      co_return;
    }
    // A frame that gives no message is skipped on an ordinary endpoint but ends a service
    // connection.
    if (std::get_if<NoMessage>(&received) != nullptr) {
      if (service) co_return;
      continue;
    }
    Data& message = std::get<Data>(received);
    // Checked before handle_data, so a refused message never reaches the handler.
    if (service && std::get_if<data::SyncConfig>(&message) == nullptr) {
      const auto peer = platform::peer_credentials(connection.stream().native_handle());
      TOV_LOG(kIpcTarget, warn,
              "Rejected non-sync data on protected _service IPC channel: postfix={}, data_kind={}, "
              "peer_uid={}",
              postfix, "Discriminant(" + std::to_string(message.index()) + ")",
              optional_text(peer.uid));
      co_return;
    }
    co_await handle_data(connection, std::move(message));
  }
}

}  // namespace libkestrio::ipc
