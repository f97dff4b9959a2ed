/*
 * Opens a tunnel through an HTTP proxy: it sends a CONNECT request for the target, reads the
 * response header and returns the stream once the status is 200. The stream is moved in and comes
 * back only on success; on failure it ends with the coroutine. Bytes received after the header are
 * put back into the stream, so the tunnel's first reader gets them.
 */
#include "proxy/http_connect.h"
#include "stream/coroutine_frame.h"

#include <sodium.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "lib/utf8.h"
#include "proxy/http_response.h"

namespace tov_common::proxy {

namespace {

namespace asio = boost::asio;
using HandshakeResult = stream::Result<tcp::TunnelStream, ProxyConnectError>;

constexpr std::size_t kReadChunk = 8192;

std::string base64(const std::string& text) {
  // The length macro counts a terminating zero, which sodium_bin2base64 writes. Three input bytes
  // need 5 here, and the resize below leaves 4.
  std::string encoded(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating zero
  return encoded;
}

ProxyConnectError io_error(const boost::system::error_code& code) {
  return ProxyConnectError::io_error(bytes_codec::IoError::from_code(code));
}

// Reads the response header line by line; what follows it stays in `rest`.
asio::awaitable<stream::Result<std::string, ProxyConnectError>> read_response_header(
    tcp::TunnelStream& stream, std::vector<std::uint8_t>& rest) {
  std::string response;
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (true) {
    // One read can bring several lines, so the socket is read only when no complete line is left
    // in rest.
    auto newline = std::find(rest.begin(), rest.end(), '\n');
    if (newline == rest.end()) {
      boost::system::error_code code;
      const std::size_t count = co_await stream.async_read_some(
          asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, code));
      // End of file is let through because text already received may still form a last line
      // without a newline.
      if (code && code != asio::error::eof) co_return io_error(code);
      if (count > 0) {
        rest.insert(rest.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
        continue;
      }
      if (rest.empty()) co_return ProxyConnectError::plain(ProxyErrorKind::EndOfFile);
      // Points at the last byte, so that newline + 1 below is the end of rest and the whole
      // remainder becomes the line. If that does not finish the header, the next pass finds rest
      // empty and reports EndOfFile.
      newline = rest.end() - 1;  // the closed connection ends the last line
    }
    const std::string line(rest.begin(), newline + 1);
    rest.erase(rest.begin(), newline + 1);
    // Checking whole lines is sound because a newline byte never occurs inside a multi-byte UTF-8
    // character.
    if (!lib::is_valid_utf8(line)) {
      co_return ProxyConnectError::io_error(
          {bytes_codec::IoErrorKind::InvalidData, "stream did not contain valid UTF-8", {}});
    }
    response += line;
    if (response.size() > kMaxResponseHeaderLength) {
      co_return ProxyConnectError::with_number(ProxyErrorKind::MaximumResponseHeaderLengthExceeded,
                                               response.size());
    }
    // The test looks at the whole response, since the four bytes span two lines: the end of the
    // last field and the empty line after it.
    if (response.size() >= 4 && response.ends_with("\r\n\r\n")) co_return response;
  }
}

}  // namespace

std::string http_connect_request(const std::string& host, std::uint16_t port,
                                 const std::optional<ProxyCredentials>& credentials) {
  const std::string authority = host + ":" + std::to_string(port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (credentials) {
    // Basic credentials are joined by a colon before encoding: user a with password b gives YTpi.
    request += "Proxy-Authorization: Basic " +
               base64(credentials->username + ":" + credentials->password) + "\r\n";
  }
  return request + "\r\n";
}

asio::awaitable<HandshakeResult> http_connect_handshake(tcp::TunnelStream stream,
                                                        const ParsedProxy& proxy,
                                                        const TargetAddress& target) {
  const auto [host, port] = target_host_port(target);
  // The request is a local because the write below only refers to its bytes, and the coroutine
  // frame keeps them alive while suspended.
  const std::string request = http_connect_request(host, port, proxy.credentials);
  boost::system::error_code code;
  const std::size_t written = co_await asio::async_write(
      stream, asio::buffer(request), asio::redirect_error(asio::use_awaitable, code));
  if (code) co_return io_error(code);
  if (written != request.size()) {
    co_return ProxyConnectError::io_error(
        {bytes_codec::IoErrorKind::WriteZero, "failed to write whole buffer", {}});
  }

  std::vector<std::uint8_t> rest;
  auto header = co_await read_response_header(stream, rest);
  if (!header) co_return std::move(header).error();
  const ParsedResponse response = parse_http_response(*header);
  // The order of the checks picks the error: a parse failure first, then a missing status, then a
  // status other than 200, whose number is passed on. Other 2xx codes are refused too.
  if (response.error) {
    co_return ProxyConnectError::with_text(ProxyErrorKind::HttpParseError, *response.error);
  }
  if (!response.status) co_return ProxyConnectError::plain(ProxyErrorKind::NoHttpCode);
  if (*response.status != 200) {
    co_return ProxyConnectError::with_number(ProxyErrorKind::HttpCode200, *response.status);
  }
  // This has to happen before the stream is moved out, or the bytes already taken from the socket
  // would be lost to the tunnel.
  stream.unread(std::move(rest));
  co_return std::move(stream);
}

}  // namespace tov_common::proxy
