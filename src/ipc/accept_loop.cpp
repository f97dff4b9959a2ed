#include "ipc/accept_loop.h"

#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log_targets.h"
#include "config/log.h"
#include "ipc/accept_backoff.h"
#include "ipc/bind_server.h"
#include "ipc/postfix.h"
#include "ipc/serve_connection.h"

namespace libkestrio::ipc {

boost::asio::awaitable<IpcError> accept_loop(std::string postfix, PeerRules rules) {
  namespace asio = boost::asio;
  constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
  auto bound = co_await bind_server(postfix);
  if (auto* error = std::get_if<IpcError>(&bound)) co_return std::move(*error);
  Listener& listener = std::get<Listener>(bound);
  const bool verify = is_protected_postfix(postfix);
  const auto executor = co_await asio::this_coro::executor;
  AcceptBackoff backoff;
  // A pause for lack of descriptors ends early when a served connection frees one.
  const auto pause = std::make_shared<asio::steady_timer>(executor);
  for (;;) {
    auto [code, socket] = co_await listener.async_accept(kUseTuple);
    if (code && is_out_of_descriptors(code)) {
      pause->expires_after(backoff.failed(code.message(), AcceptBackoff::Clock::now()));
      co_await pause->async_wait(kUseTuple);
      continue;
    }
    if (code) {
      TOV_LOG(kIpcTarget, err, "Couldn't get client: {}", code.message());
      continue;
    }
    backoff.succeeded();
    if (verify && !verify_peer(socket.native_handle(), postfix, rules)) {
      schedule_rejection_summaries(executor, postfix);
      continue;
    }
    asio::co_spawn(executor, serve_connection(IpcConnection(std::move(socket)), postfix),
                   [pause](std::exception_ptr) { pause->cancel(); });
  }
}

}  // namespace libkestrio::ipc
