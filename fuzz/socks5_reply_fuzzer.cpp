// The SOCKS5 client's handshake against a proxy that answers with the input: it never crashes
// or waits past the input, and a handshake that succeeds took exactly the replies it asked for.
// The first byte chooses credentials (bit 0) and the target kind (bits 1-2).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "fuzz_target.h"
#include "proxy/socks5_client.h"

namespace norvane_fuzz {

namespace asio = boost::asio;
namespace proxy = tov_common::proxy;

namespace {

// Replies beyond this do not fit the socket's buffer in one write.
constexpr std::size_t kMaxReplies = 4096;

proxy::TargetAddress target_of(std::uint8_t choice) {
  switch ((choice >> 1) & 3) {
    case 0:
      return asio::ip::tcp::endpoint(asio::ip::make_address("192.0.2.7"), 21116);
    case 1:
      return asio::ip::tcp::endpoint(asio::ip::make_address("2001:db8::7"), 21116);
    default:
      return proxy::DomainTarget{"rendezvous.example", 21116};
  }
}

// What a proxy reads before its last reply: greeting, login, request.
std::size_t reply_length(std::span<const std::uint8_t> replies, bool login) {
  const std::size_t head = login ? 4 : 2;
  if (replies.size() < head + 4) return 0;
  const std::uint8_t type = replies[head + 3];
  const std::size_t address =
      type == 1 ? 4 : type == 4 ? 16 : head + 4 < replies.size() ? 1 + replies[head + 4] : 0;
  return head + 4 + address + 2;
}

std::size_t pending_bytes(int fd) {
  std::uint8_t buffer[kMaxReplies];
  const ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  if (input.empty() || input.size() > kMaxReplies + 1) return Verdict::Refused;
  const bool login = (input[0] & 1) != 0;
  const auto replies = input.subspan(1);
  int fds[2];
  require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "a socket pair opens");
  const int proxy_end = fds[1];
  require(write(proxy_end, replies.data(), replies.size()) == static_cast<ssize_t>(replies.size()),
          "the replies are written");
  shutdown(proxy_end, SHUT_WR);

  asio::io_context context;
  asio::ip::tcp::socket client(context);
  client.assign(asio::ip::tcp::v4(), fds[0]);
  const proxy::TargetAddress target = target_of(input[0]);
  std::optional<proxy::ProxyCredentials> credentials;
  if (login) credentials = proxy::ProxyCredentials{"user", "secret"};
  bool finished = false;
  std::optional<tov_common::bytes_codec::IoError> error;
  asio::co_spawn(context, proxy::socks5_connect(client, target, credentials),
                 [&](std::exception_ptr failure, std::optional<tov_common::bytes_codec::IoError> result) {
                   require(!failure, "the handshake throws nothing");
                   finished = true;
                   error = std::move(result);
                 });
  context.run();
  require(finished, "the handshake ends once the proxy's replies end");
  const std::size_t left = pending_bytes(fds[0]);
  close(proxy_end);
  if (error) return Verdict::Refused;
  require(left == replies.size() - reply_length(replies, login),
          "a handshake takes exactly its replies");
  return Verdict::Read;
}

}  // namespace norvane_fuzz
