/*
 * Binds one endpoint, then accepts in an endless loop and hands each admitted connection to a
 * coroutine on the same executor. Protected endpoints first check the peer and take a slot in a
 * per-uid count, given back when the connection's coroutine ends. When descriptors run out the
 * loop waits on a timer, which an ending connection cancels so that accepting resumes early. The
 * timer and the counts are shared pointers because the completion handlers use them too.
 */
#include "ipc/accept_loop.h"

#include <spdlog/fmt/fmt.h>

#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log_targets.h"
#include "config/log.h"
#include "ipc/accept_backoff.h"
#include "ipc/bind_server.h"
#include "ipc/descriptor_reserve.h"
#include "ipc/postfix.h"
#include "ipc/rejection_limiter.h"
#include "ipc/serve_connection.h"
#include "ipc/user_connections.h"
#include "platform/macos/peer_credentials.h"

namespace libkestrio::ipc {
namespace {

// How long clients wait, when the descriptor table is full, for a served connection to end
// before they are refused.
constexpr auto kFullTableGrace = std::chrono::milliseconds(100);

void log_user_bound(const std::string& postfix, std::uint32_t uid, RejectionLimiter& limiter) {
  // No value means this line is suppressed; a value is the number of lines left out before it.
  const auto left_out = limiter.admit(RejectionLimiter::Clock::now());
  if (!left_out) return;
  TOV_LOG(kIpcTarget, warn,
          "Refused ipc '{}' client of uid {}: it holds {} connections already{}", postfix, uid,
          UserConnections::kPerUser,
          *left_out > 0 ? fmt::format(" (suppressed {} similar events)", *left_out) : "");
}

}  // namespace

boost::asio::awaitable<IpcError> accept_loop(std::string postfix, PeerRules rules) {
  namespace asio = boost::asio;
  // Errors arrive as part of the result instead of being thrown, so a cancelled timer wait simply
  // goes on to the next accept.
  constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
  auto bound = co_await bind_server(postfix);
  if (auto* error = std::get_if<IpcError>(&bound)) co_return std::move(*error);
  Listener& listener = std::get<Listener>(bound);
  const bool verify = is_protected_postfix(postfix);
  const auto executor = co_await asio::this_coro::executor;
  AcceptBackoff backoff;
  DescriptorReserve reserve;
  bool graced = false;
  RejectionLimiter user_bound_limiter;
  const auto users = std::make_shared<UserConnections>();
  const auto memory = std::make_shared<ReceiveMemoryBound>(postfix);
  // A pause for lack of descriptors ends early when a served connection frees one.
  const auto pause = std::make_shared<asio::steady_timer>(executor);
  for (;;) {
    auto [code, socket] = co_await listener.async_accept(kUseTuple);
    if (code && is_out_of_descriptors(code)) {
      const auto pause_for = backoff.failed(code.message(), AcceptBackoff::Clock::now());
      // A connection that is ending gets its grace to free its descriptor for who waits; after
      // it, who waits is refused at once. Without the reserve the accepts pause instead.
      if (!graced) {
        // Consecutive descriptor failures alternate: the first waits up to 100 ms, the second
        // clears the flag and refuses who waits, the third gets a grace again.
        graced = true;
        pause->expires_after(kFullTableGrace);
        co_await pause->async_wait(kUseTuple);
        continue;
      }
      graced = false;
      if (reserve.refuse_waiting(listener.native_handle())) continue;
      pause->expires_after(pause_for);
      co_await pause->async_wait(kUseTuple);
      continue;
    }
    graced = false;
    if (code) {
      TOV_LOG(kIpcTarget, err, "Couldn't get client: {}", code.message());
      continue;
    }
    backoff.succeeded();
    // Stays empty on an unprotected endpoint, where no slot is taken and the completion handler
    // releases none.
    std::optional<std::uint32_t> uid;
    if (verify) {
      // Leaving the iteration destroys the socket, which closes the refused connection.
      if (!verify_peer(socket.native_handle(), postfix, rules)) {
        schedule_rejection_summaries(executor, postfix);
        continue;
      }
      uid = platform::peer_credentials(socket.native_handle()).uid;
      if (uid && !users->take(*uid)) {
        log_user_bound(postfix, *uid, user_bound_limiter);
        continue;
      }
    }
    auto served =
        serve_connection(IpcConnection(std::move(socket)), postfix, kServiceIdleLimitMs, memory);
    // Runs however the coroutine ended; its exception is dropped so that one failed connection
    // leaves the loop running. Cancelling does nothing when no pause is being waited on.
    asio::co_spawn(executor, std::move(served), [pause, users, uid](std::exception_ptr) {
      if (uid) users->release(*uid);
      pause->cancel();
    });
  }
}

}  // namespace libkestrio::ipc
