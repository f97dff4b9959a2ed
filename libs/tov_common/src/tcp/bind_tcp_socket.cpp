/*
 * Opens raw POSIX sockets so that options are in place before bind, then hands the descriptor to
 * an asio socket. Until that hand-over succeeds the descriptor belongs to bind_tcp_socket, which
 * closes it on each failure path after the open.
 */
#include "tcp/bind_tcp_socket.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tov_common::tcp {

namespace {

bytes_codec::IoError last_os_error() {
  return bytes_codec::IoError::from_code(
      boost::system::error_code(errno, boost::system::system_category()));
}

void enable_option(int fd, int option) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, option, &on, sizeof on);  // a failure is ignored
}

}  // namespace

stream::Result<boost::asio::ip::tcp::socket, bytes_codec::IoError> bind_tcp_socket(
    const boost::asio::any_io_executor& executor, const boost::asio::ip::tcp::endpoint& local) {
  const auto protocol = local.protocol();
  const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return last_os_error();
#ifdef SO_NOSIGPIPE
  enable_option(fd, SO_NOSIGPIPE);
#endif
  // Both reuse options must precede bind, since the kernel consults them when it checks the local
  // address for conflicts.
  enable_option(fd, SO_REUSEPORT);
  enable_option(fd, SO_REUSEADDR);
  if (::bind(fd, local.data(), static_cast<socklen_t>(local.size())) != 0) {
    // Captured before close, which may overwrite errno.
    auto error = last_os_error();
    ::close(fd);
    return error;
  }
  boost::system::error_code code;
  boost::asio::ip::tcp::socket socket(executor);
  // A failed assign leaves ownership with the caller, hence the explicit close below.
  socket.assign(protocol, fd, code);
  if (code) {
    ::close(fd);
    return bytes_codec::IoError::from_code(code);
  }
  return socket;
}

boost::asio::ip::tcp::endpoint unspecified_for(const boost::asio::ip::tcp::endpoint& peer) {
  if (peer.address().is_v6()) return {boost::asio::ip::address_v6::any(), 0};
  return {boost::asio::ip::address_v4::any(), 0};
}

}  // namespace tov_common::tcp
