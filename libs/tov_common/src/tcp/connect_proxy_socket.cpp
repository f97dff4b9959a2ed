/*
 * Produces a connected TCP socket in three steps: bind to the local endpoint, connect under a
 * deadline, then tune. Each step returns its error at once, and the socket's destructor closes it
 * on those paths.
 */
#include "tcp/connect_proxy_socket.h"

#include "stream/coroutine_frame.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>

#include "stream/timeout.h"
#include "tcp/bind_tcp_socket.h"

namespace tov_common::tcp {

namespace {
namespace asio = boost::asio;

asio::awaitable<boost::system::error_code> connect_socket(asio::ip::tcp::socket& socket,
                                                          asio::ip::tcp::endpoint peer) {
  boost::system::error_code code;
  // redirect_error turns a failed connect into a returned code, so no exception leaves the
  // coroutine.
  co_await socket.async_connect(peer, asio::redirect_error(asio::use_awaitable, code));
  co_return code;
}
}  // namespace

asio::awaitable<SocketResult> connect_proxy_socket(asio::ip::tcp::endpoint local,
                                                   asio::ip::tcp::endpoint peer,
                                                   std::uint64_t timeout_ms) {
  auto socket = bind_tcp_socket(co_await asio::this_coro::executor, local);
  if (!socket) co_return std::move(socket).error();
  // Two layers of result: an empty one means the time ran out, a filled one holds the connect's
  // own error code.
  const auto code = co_await stream::within(timeout_ms, connect_socket(*socket, peer));
  if (!code) co_return stream::timeout_error();
  if (*code) co_return bytes_codec::IoError::from_code(*code);
  boost::system::error_code ignored;
  // Failing to set no-delay costs only latency, so the connection is kept.
  socket->set_option(asio::ip::tcp::no_delay(true), ignored);
  co_return std::move(socket).value();
}

}  // namespace tov_common::tcp
