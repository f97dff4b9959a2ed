/*
 * Opens a tunnel to a target through an HTTPS proxy: TCP connect, TLS handshake, then the CONNECT
 * exchange inside the encrypted stream. One attempt uses one TLS stack and one setting for
 * accepting invalid certificates, and a successful combination is remembered under the proxy URL.
 * The portable entry point chains up to three such attempts, while the system entry point makes a
 * single one. The request is held by reference across suspensions, so it and the proxy and target
 * it refers to must outlive the awaited call.
 */
#include "proxy/https_proxy.h"

#include "stream/coroutine_frame.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "config/log.h"
#include "proxy/http_connect.h"
#include "stream/timeout.h"
#include "tcp/connect_proxy_socket.h"
#include "tls/tls_config_cache.h"
#include "tls/tls_context_source.h"
#include "tls/tls_stream_setup.h"

namespace tov_common::proxy {

namespace {

namespace asio = boost::asio;
using tls::TlsType;

constexpr const char* kProxyTarget = "tov_common::proxy";

bytes_codec::IoError other_error(std::string text) {
  return {bytes_codec::IoErrorKind::Other, std::move(text), {}};
}

// A failure of the TLS layer: IoError for the portable stack, NativeTlsError for the system's.
bytes_codec::IoError tls_failure(TlsType kind, std::string text) {
  // Both results have kind Other and carry no error code, so only the text tells the stacks apart:
  // "The native tls error: ..." against "IO Error: ...".
  if (kind == TlsType::NativeTls) {
    return to_io_error(ProxyConnectError::with_text(ProxyErrorKind::NativeTlsError, std::move(text)));
  }
  return to_io_error(ProxyConnectError::io_error(other_error(std::move(text))));
}

// TLS handshake and CONNECT exchange over one TCP connection, without a time-out.
asio::awaitable<TunnelResult> tls_exchange(TlsType kind, asio::ip::tcp::socket socket,
                                           const HttpsProxyRequest& request, bool accept_invalid) {
  const std::string name = proxy_host(request.proxy);
  // Only the portable stack has its name checked up front, before a context is built or a byte is
  // sent.
  if (kind == TlsType::PortableTls && !tls::is_valid_server_name(name)) {
    co_return to_io_error(
        ProxyConnectError::with_text(ProxyErrorKind::AddressResolutionFailed, "invalid dns name"));
  }
  auto context = tls::make_tls_context(kind, accept_invalid);
  if (!context) co_return tls_failure(kind, context.error());
  tcp::TlsSocket tls_socket(std::move(socket), **context);
  if (auto error = tls::prepare_tls_stream(tls_socket, name, !accept_invalid)) {
    co_return tls_failure(kind, *error);
  }
  boost::system::error_code code;
  co_await tls_socket.async_handshake(asio::ssl::stream_base::client,
                                      asio::redirect_error(asio::use_awaitable, code));
  if (code) co_return tls_failure(kind, code.message());
  // From here the stream owns both the TLS socket and its context, so the pair travels together
  // into the tunnel that is returned.
  tcp::TunnelStream encrypted(std::move(tls_socket), std::move(context).value());
  auto tunnel = co_await http_connect_handshake(std::move(encrypted), request.proxy, request.target);
  if (!tunnel) co_return to_io_error(tunnel.error());
  co_return std::move(tunnel).value();
}

// Connects when no connection was handed over, then runs the exchange within the time-out.
asio::awaitable<TunnelResult> tls_attempt(TlsType kind, std::optional<asio::ip::tcp::socket> open,
                                          const HttpsProxyRequest& request, bool accept_invalid) {
  // The same limit is given to the connect and, separately, to the exchange. With 5000 ms, an
  // attempt that has to connect first may therefore take about 10000 ms.
  const std::uint64_t timeout_ms = request.proxy.timeout_ms;
  if (!open) {
    auto socket = co_await tcp::connect_proxy_socket(request.local, request.proxy_address, timeout_ms);
    if (!socket) co_return std::move(socket).error();
    open.emplace(std::move(socket).value());
  }
  auto outcome =
      co_await stream::within(timeout_ms, tls_exchange(kind, std::move(*open), request, accept_invalid));
  if (!outcome) co_return stream::timeout_error();
  // Reached with a value only after the proxy has accepted CONNECT, so a TLS handshake alone does
  // not get a choice remembered.
  if (*outcome) tls::remember_tls_choice(request.proxy_url, kind, accept_invalid);
  co_return std::move(*outcome);
}

}  // namespace

// An undecided accept_invalid compares unequal to true, so certificates are then checked.
asio::awaitable<TunnelResult> connect_https_proxy(std::optional<asio::ip::tcp::socket> open,
                                                  const HttpsProxyRequest& request,
                                                  tls::AcceptInvalid accept_invalid) {
  co_return co_await tls_attempt(TlsType::NativeTls, std::move(open), request,
                                 accept_invalid == true);
}

asio::awaitable<TunnelResult> connect_https_proxy_portable(
    std::optional<asio::ip::tcp::socket> open, const HttpsProxyRequest& request,
    bool kind_was_remembered, tls::AcceptInvalid accept_invalid,
    tls::AcceptInvalid initial_accept_invalid) {
  // This attempt consumes the handed-over connection. The fallbacks below pass nullopt and connect
  // anew, since a socket that has seen a failed handshake cannot be reused.
  auto outcome = co_await tls_attempt(TlsType::PortableTls, std::move(open), request,
                                      accept_invalid == true);
  // A timeout ends the chain, as further attempts would multiply the waiting. Other failures go
  // on, including a CONNECT answer other than 200.
  if (outcome || stream::is_timeout(outcome.error())) co_return outcome;
  const std::string& failure = outcome.error().text;
  // The recursion passes true, so this branch is taken at most once. Undecided and not remembered,
  // the sequence is portable with checks, portable accepting invalid certificates, then the system
  // stack.
  if (!accept_invalid.has_value()) {
    TOV_LOG(kProxyTarget, warn,
            "HTTPS proxy connection failed, falling back to the portable TLS stack accepting "
            "invalid certificates: {}, {}",
            request.proxy_url, failure);
    co_return co_await connect_https_proxy_portable(std::nullopt, request, kind_was_remembered,
                                                    true, initial_accept_invalid);
  }
  if (kind_was_remembered) {
    TOV_LOG(kProxyTarget, err, "HTTPS proxy connection failed: {}, {}", request.proxy_url,
            failure);
    co_return outcome;
  }
  TOV_LOG(kProxyTarget, warn,
          "HTTPS proxy connection failed, falling back to the system TLS stack: {}, {}",
          request.proxy_url, failure);
  // Uses the initial setting, not the true set by the recursion, so a relaxed portable attempt
  // does not relax the system stack as well.
  co_return co_await tls_attempt(TlsType::NativeTls, std::nullopt, request,
                                 initial_accept_invalid == true);
}

}  // namespace tov_common::proxy
