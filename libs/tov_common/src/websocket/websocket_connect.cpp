/*
 * Opens a client WebSocket for a ws or wss URL and moves on to other TLS set-ups when an attempt
 * fails. websocket_connect runs one_attempt, which parses the URL, builds a TLS context for wss
 * and runs open_connection under the timeout: resolve, TCP connect, TLS handshake, upgrade. A
 * failure marked immediate ends the work; otherwise the attempt's kind and certificate choice
 * decide which attempt follows, by recursion. A success is stored so that later connections can
 * start from it.
 */
#include "websocket/websocket_connect.h"

#include "stream/coroutine_frame.h"

#include <optional>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "config/log.h"
#include "stream/timeout.h"
#include "tls/tls_config_cache.h"
#include "tls/tls_context_source.h"
#include "tls/tls_stream_setup.h"

namespace tov_common::websocket {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace http = beast::http;
using tls::TlsType;

constexpr const char* kWebSocketTarget = "tov_common::websocket";

bytes_codec::IoError other_error(std::string text) {
  return {bytes_codec::IoErrorKind::Other, std::move(text), {}};
}

// What the opening handshake needs of the URL.
struct UpgradeRequest {
  bool secure = false;
  std::string host;       // for resolving and the TLS server name; IPv6 without brackets
  std::string port;
  std::string authority;  // the Host header: the URL's authority without user information
  std::string target;     // path and query
};

// Refuses control characters and DEL, so no line break can get into the Host header. The cast
// matters where char is signed: bytes from 0x80 up would be negative there and fall under the 0x20
// test.
bool is_header_value(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

stream::Result<UpgradeRequest, std::string> upgrade_request(const std::string& text) {
  const auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return "URL error: " + parsed.error().message();
  boost::urls::url url(*parsed);
  url.normalize_scheme();
  UpgradeRequest request;
  if (url.scheme() != "ws" && url.scheme() != "wss") return std::string("URL error: URL scheme not supported");
  request.secure = url.scheme() == "wss";
  request.host = url.host_type() == boost::urls::host_type::ipv6
                     ? url.host_ipv6_address().to_string()
                     : std::string(url.encoded_host());
  if (!url.has_authority() || request.host.empty()) return std::string("URL error: no host name in the URL");
  request.port = url.has_port() && !url.port().empty() ? std::string(url.port())
                                                       : (request.secure ? "443" : "80");
  request.authority = std::string(url.encoded_host_and_port());
  if (!is_header_value(request.authority)) return std::string("URL error: invalid host header value");
  request.target = url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
  if (url.has_query()) request.target += "?" + std::string(url.encoded_query());
  return request;
}

struct AttemptFailure {
  bytes_codec::IoError error;
  std::optional<unsigned> http_status;  // the server's answer to the upgrade request
  // Set for a bad URL, a NativeTls context that cannot be built, and a timeout.
  bool immediate = false;               // no fallback, no log
};

using AttemptResult = stream::Result<WebSocketConnection, AttemptFailure>;

AttemptFailure failure(std::string text) { return {other_error(std::move(text)), std::nullopt, false}; }

// Takes an unconnected socket through all the steps up to the accepted upgrade and returns none on
// success. redirect_error puts each step's error into code instead of throwing, so code has to be
// tested before the next step.
template <typename WebSocket>
asio::awaitable<std::optional<AttemptFailure>> open_connection(WebSocket& socket,
                                                               const UpgradeRequest& request,
                                                               bool check_name) {
  boost::system::error_code code;
  asio::ip::tcp::resolver resolver(co_await asio::this_coro::executor);
  const auto endpoints = co_await resolver.async_resolve(
      request.host, request.port, asio::redirect_error(asio::use_awaitable, code));
  if (code) co_return failure(code.message());
  co_await asio::async_connect(beast::get_lowest_layer(socket), endpoints,
                               asio::redirect_error(asio::use_awaitable, code));
  if (code) co_return failure(code.message());
  // Compiled only for the TLS stream; in the plain one the next layer is the TCP socket itself,
  // which has no handshake.
  if constexpr (std::is_same_v<WebSocket, TlsWebSocket>) {
    auto& tls_layer = socket.next_layer();
    // Must come before the handshake, because the server name is sent in the client's first TLS
    // message.
    if (auto error = tls::prepare_tls_stream(tls_layer, request.host, check_name)) {
      co_return failure(*error);
    }
    co_await tls_layer.async_handshake(asio::ssl::stream_base::client,
                                       asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return failure(code.message());
  }
  // The decorator is applied while the upgrade request is being built, so it has to be set before
  // async_handshake.
  socket.set_option(ws::stream_base::decorator(
      [](ws::request_type& upgrade) { upgrade.set(http::field::connection, "Upgrade"); }));
  ws::response_type response;
  co_await socket.async_handshake(response, request.authority, request.target,
                                  asio::redirect_error(asio::use_awaitable, code));
  // Here the server did answer in HTTP, so the status is kept for the final message: a 302 gives
  // "HTTP error: 302 Found" when the server sends that reason.
  if (code == ws::error::upgrade_declined) {
    co_return AttemptFailure{other_error("HTTP error: " + std::to_string(response.result_int()) +
                                         " " + std::string(response.reason())),
                             response.result_int(), false};
  }
  if (code) co_return failure(code.message());
  co_return std::nullopt;
}

// The WebSocket client's own TLS set-up: the system's roots, certificates checked.
tls::TlsContext default_tls_context() {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  // An error while loading the roots is dropped; with verify_peer set, a missing root makes the
  // handshake fail rather than pass.
  boost::system::error_code ignored;
  context->set_default_verify_paths(ignored);
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

// Runs one TLS set-up from URL to open WebSocket. The connection is built here and moved out only
// on success; on failure it is destroyed with its socket when the coroutine ends.
asio::awaitable<AttemptResult> one_attempt(const WebSocketAttempt& attempt) {
  auto request = upgrade_request(attempt.url);
  if (!request) co_return AttemptFailure{other_error(request.error()), std::nullopt, true};
  // A choice not made yet counts as false, so the first try checks certificates.
  const bool accept_invalid = attempt.accept_invalid == true;
  const auto executor = co_await asio::this_coro::executor;

  WebSocketConnection connection{PlainWebSocket(executor), nullptr};
  bool verify = !accept_invalid;
  if (request->secure) {
    auto context = tls::make_tls_context(attempt.kind, accept_invalid);
    // NativeTls has no substitute context, so the attempt ends here; for the other kinds the
    // default context below takes over.
    if (!context && attempt.kind == TlsType::NativeTls) {
      co_return AttemptFailure{other_error(context.error()), std::nullopt, true};
    }
    if (!context) {
      TOV_LOG(kWebSocketTarget, warn, "Failed to get client config: {}, fallback to default connector",
              context.error());
      context = default_tls_context();
      // The default context checks certificates whatever the attempt asked for, so the name check
      // is switched on to match.
      verify = true;
    }
    connection.context = std::move(context).value();
    // Replaces the plain stream with a TLS one built on the context just stored in the connection,
    // which shares ownership of it.
    connection.stream.emplace<TlsWebSocket>(executor, *connection.context);
  }
  // One timeout covers the whole sequence, not each step. The lambda refers to the request and the
  // stream by reference; both live in this coroutine's frame, which stays suspended until within
  // finishes.
  auto outcome = co_await stream::within(
      attempt.timeout_ms,
      std::visit([&](auto& socket) { return open_connection(socket, *request, verify); },
                 connection.stream));
  if (!outcome) co_return AttemptFailure{stream::timeout_error(), std::nullopt, true};
  // The outer result tells whether the time ran out, the inner optional whether a step failed.
  if (*outcome) co_return std::move(**outcome);
  co_return std::move(connection);
}

// Carries over the URL, the timeout and the initial certificate choice, so each retry gets the
// full timeout_ms again.
WebSocketAttempt retry(const WebSocketAttempt& failed, TlsType kind, tls::AcceptInvalid accept_invalid,
                       bool kind_was_remembered) {
  return {failed.url, failed.timeout_ms, kind, accept_invalid, failed.initial_accept_invalid,
          kind_was_remembered};
}

}  // namespace

// With nothing remembered, the attempts run PortableTls with checks, PortableTls accepting invalid
// certificates, NativeTls with checks, NativeTls accepting invalid certificates, then the error:
// four at most. With PortableTls and false remembered, the first failure is final, since neither
// the choice nor the kind is open.
asio::awaitable<WebSocketResult> websocket_connect(WebSocketAttempt attempt) {
  auto outcome = co_await one_attempt(attempt);
  if (outcome) {
    // Stores the set-up of the attempt that worked, which after retries is not the one the caller
    // passed in.
    tls::remember_tls_choice(attempt.url, attempt.kind, attempt.accept_invalid == true);
    co_return std::move(outcome).value();
  }
  AttemptFailure failed = std::move(outcome).error();
  if (failed.immediate) co_return std::move(failed.error);
  const std::string& e = failed.error.text;

  // Certificate checks are given up only while the choice is undecided; a remembered false skips
  // this step.
  if (attempt.kind == TlsType::PortableTls && !attempt.accept_invalid.has_value()) {
    TOV_LOG(kWebSocketTarget, warn,
            "WebSocket connection with the portable TLS stack failed, now accepting invalid "
            "certificates: {}, {}",
            attempt.url, e);
    WebSocketAttempt next = retry(attempt, TlsType::PortableTls, true, attempt.kind_was_remembered);
    co_return co_await websocket_connect(std::move(next));
  }
  if (attempt.kind == TlsType::PortableTls && !attempt.kind_was_remembered) {
    TOV_LOG(kWebSocketTarget, warn,
            "WebSocket connection with the portable TLS stack failed, trying the system TLS: {}, {}",
            attempt.url, e);
    // Goes back to the initial choice rather than the current one, so if that was undecided the
    // system TLS starts with checks again.
    WebSocketAttempt next = retry(attempt, TlsType::NativeTls, attempt.initial_accept_invalid, false);
    co_return co_await websocket_connect(std::move(next));
  }
  if (attempt.kind == TlsType::NativeTls && !attempt.accept_invalid.has_value()) {
    TOV_LOG(kWebSocketTarget, warn,
            "WebSocket connection with the system TLS failed, now accepting invalid "
            "certificates: {}, {}",
            attempt.url, e);
    WebSocketAttempt next = retry(attempt, TlsType::NativeTls, true, attempt.kind_was_remembered);
    co_return co_await websocket_connect(std::move(next));
  }

  TOV_LOG(kWebSocketTarget, err, "WebSocket connection failed with tls_type {}: {}, {}",
          tls::tls_type_text(attempt.kind), attempt.url, e);
  // A redirect is reported as a likely lack of WebSocket support. Only the last attempt's status
  // counts here, since each attempt has its own failure.
  const bool redirected = failed.http_status && *failed.http_status >= 300 && *failed.http_status <= 399;
  co_return other_error(redirected ? "WebSocket connection failed (" + e +
                                         "). The server may not support WebSocket."
                                   : "WebSocket error: " + e);
}

}  // namespace tov_common::websocket
