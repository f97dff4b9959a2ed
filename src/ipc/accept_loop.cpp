#include "ipc/accept_loop.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log_targets.h"
#include "config/log.h"
#include "ipc/bind_server.h"
#include "ipc/postfix.h"
#include "ipc/serve_connection.h"

namespace libkestrio::ipc {

boost::asio::awaitable<IpcError> accept_loop(std::string postfix, PeerRules rules) {
  namespace asio = boost::asio;
  auto bound = co_await bind_server(postfix);
  if (auto* error = std::get_if<IpcError>(&bound)) co_return std::move(*error);
  Listener& listener = std::get<Listener>(bound);
  const bool verify = is_protected_postfix(postfix);
  const auto executor = co_await asio::this_coro::executor;
  for (;;) {
    auto [code, socket] = co_await listener.async_accept(asio::as_tuple(asio::use_awaitable));
    if (code) {
      TOV_LOG(kIpcTarget, err, "Couldn't get client: {}", code.message());
      continue;
    }
    if (verify && !verify_peer(socket.native_handle(), postfix, rules)) continue;
    asio::co_spawn(executor, serve_connection(IpcConnection(std::move(socket)), postfix),
                   asio::detached);
  }
}

}  // namespace libkestrio::ipc
