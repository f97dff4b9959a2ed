/*
 * Performs the client side of a SOCKS5 CONNECT on a socket that is already connected to the proxy.
 * The steps follow a fixed order: method greeting, login if credentials are given, then the
 * connect request and its reply. Reads ask for exact byte counts, so whatever the target sends
 * after the reply stays in the socket for the caller. Failures are returned as values, and an
 * empty optional means that the tunnel is open. The socket remains the caller's and is not closed
 * on failure, and there is no time limit here.
 */
#include "proxy/socks5_client.h"

#include "stream/coroutine_frame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace tov_common::proxy {

namespace {

namespace asio = boost::asio;
using bytes_codec::IoError;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kNoAuthentication = 0;
constexpr std::uint8_t kPasswordAuthentication = 2;
constexpr std::uint8_t kNoAcceptableMethod = 0xff;
constexpr std::uint8_t kPasswordVersion = 1;
constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kIpv4 = 1;
constexpr std::uint8_t kDomain = 3;
constexpr std::uint8_t kIpv6 = 4;

IoError socks_error(const std::string& text) {
  return {bytes_codec::IoErrorKind::Other, "SOCKS5 error: " + text, {}};
}

// Code 0 means success and is handled by the caller, so it has no text of its own here.
std::string reply_text(std::uint8_t code) {
  switch (code) {
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unknown reply code " + std::to_string(code);
  }
}

// Writes one length byte, then the text. The cast keeps only the low eight bits, so the text must
// not exceed 255 bytes: a length of 300 would be written as 44.
void append_text(Bytes& out, const std::string& text) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Builds version, command, reserved zero, address type, address and port. For the domain "ab" and
// port 443 the bytes are 5, 1, 0, 3, 2, 'a', 'b', 1, 187. A domain is sent as a name, which leaves
// its resolution to the proxy.
Bytes connect_request(const TargetAddress& target) {
  Bytes request = {kVersion, kConnect, 0};
  std::uint16_t port = 0;
  if (const auto* domain = std::get_if<DomainTarget>(&target)) {
    request.push_back(kDomain);
    append_text(request, domain->domain);
    port = domain->port;
  } else {
    const auto& endpoint = std::get<asio::ip::tcp::endpoint>(target);
    const auto address = endpoint.address();
    if (address.is_v4()) {
      request.push_back(kIpv4);
      const auto bytes = address.to_v4().to_bytes();
      request.insert(request.end(), bytes.begin(), bytes.end());
    } else {
      request.push_back(kIpv6);
      const auto bytes = address.to_v6().to_bytes();
      request.insert(request.end(), bytes.begin(), bytes.end());
    }
    port = endpoint.port();
  }
  // The port goes out high byte first: 443 is 0x01bb, hence 1 and 187.
  request.push_back(static_cast<std::uint8_t>(port >> 8));
  request.push_back(static_cast<std::uint8_t>(port & 0xff));
  return request;
}

// Keeps only a reference, so the socket must outlive it. The buffers are used by reference too and
// must stay alive until the awaited call has finished.
class Exchange {
 public:
  explicit Exchange(asio::ip::tcp::socket& socket) : socket_(socket) {}

  asio::awaitable<std::optional<IoError>> send(const Bytes& bytes) {
    boost::system::error_code code;
    co_await asio::async_write(socket_, asio::buffer(bytes),
                               asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return IoError::from_code(code);
    co_return std::nullopt;
  }

  // Exactly count bytes; a proxy that closes first is an error.
  asio::awaitable<std::optional<IoError>> receive(Bytes& into, std::size_t count) {
    // The buffer is resized to count, so bytes of the previous reply are overwritten; callers must
    // take out what they need before the next receive.
    into.resize(count);
    boost::system::error_code code;
    co_await asio::async_read(socket_, asio::buffer(into),
                              asio::redirect_error(asio::use_awaitable, code));
    // async_read reports eof even when some of the bytes had arrived, so a reply cut short ends
    // here as well.
    if (code == asio::error::eof) co_return socks_error("the proxy closed the connection");
    if (code) co_return IoError::from_code(code);
    co_return std::nullopt;
  }

 private:
  asio::ip::tcp::socket& socket_;
};

// The upper limit comes from the single length byte that append_text writes.
bool valid_credential(const std::string& text) { return !text.empty() && text.size() <= 255; }

}  // namespace

asio::awaitable<std::optional<IoError>> socks5_connect(
    asio::ip::tcp::socket& socket, const TargetAddress& target,
    const std::optional<ProxyCredentials>& credentials) {
  // Checked before the first byte is sent, so bad credentials leave the connection untouched.
  if (credentials &&
      (!valid_credential(credentials->username) || !valid_credential(credentials->password))) {
    co_return socks_error("user name and password must each be 1 to 255 bytes long");
  }
  const std::uint8_t method = credentials ? kPasswordAuthentication : kNoAuthentication;
  Exchange exchange(socket);
  Bytes reply;
  // Offers exactly one method, the one needed, so the proxy cannot choose to skip the login when
  // credentials are given.
  const Bytes greeting = {kVersion, 1, method};
  if (auto error = co_await exchange.send(greeting)) co_return error;
  if (auto error = co_await exchange.receive(reply, 2)) co_return error;
  if (reply[0] != kVersion) co_return socks_error("invalid response version");
  // Tested before the comparison with method, which would also catch 0xff but report it as an
  // unknown method.
  if (reply[1] == kNoAcceptableMethod) co_return socks_error("no acceptable auth methods");
  if (reply[1] != method) co_return socks_error("unknown auth method");

  if (credentials) {
    Bytes login = {kPasswordVersion};
    append_text(login, credentials->username);
    append_text(login, credentials->password);
    if (auto error = co_await exchange.send(login)) co_return error;
    if (auto error = co_await exchange.receive(reply, 2)) co_return error;
    // The login step has its own version number, 1 instead of 5.
    if (reply[0] != kPasswordVersion) co_return socks_error("invalid response version");
    if (reply[1] != 0) co_return socks_error("password authentication failed");
  }

  const Bytes request = connect_request(target);
  if (auto error = co_await exchange.send(request)) co_return error;
  // These four bytes are version, reply code, reserved byte and address type; the type decides how
  // much follows.
  if (auto error = co_await exchange.receive(reply, 4)) co_return error;
  if (reply[0] != kVersion) co_return socks_error("invalid response version");
  if (reply[1] != 0) co_return socks_error(reply_text(reply[1]));
  if (reply[2] != 0) co_return socks_error("invalid reserved byte");
  // The bound address is read although nobody uses it, because its bytes would otherwise appear as
  // the first data from the target. The two extra bytes are the port: 6 bytes in all for IPv4, 18
  // for IPv6.
  std::size_t address_length = 0;
  switch (reply[3]) {
    case kIpv4: address_length = 4; break;
    case kIpv6: address_length = 16; break;
    case kDomain: {
      // A domain is preceded by its own length byte. This read replaces the four bytes in reply,
      // whose type has already been evaluated by the switch.
      if (auto error = co_await exchange.receive(reply, 1)) co_return error;
      address_length = reply[0];
      break;
    }
    default: co_return socks_error("unknown address type");
  }
  // the bound address and port, not used
  if (auto error = co_await exchange.receive(reply, address_length + 2)) co_return error;
  co_return std::nullopt;
}

}  // namespace tov_common::proxy
