/*
 * Opens outgoing streams: over WebSocket, over plain TCP, or over TCP through an HTTP, HTTPS or
 * SOCKS5 proxy. The rendezvous entry point picks WebSocket or TCP from the rewritten address, and
 * the TCP path then goes through a proxy when one is configured. The proxy path resolves the
 * proxy, connects a socket, and passes ownership of it to the handshake for the proxy's kind,
 * which yields a tunnel. Both TCP paths end by wrapping their tunnel in a framed stream paired
 * with the local address. Failures travel back as IoError values.
 */
#include "socket_client/connect.h"

#include "stream/coroutine_frame.h"

#include <charconv>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "config/log.h"
#include "config/proxy.h"
#include "proxy/http_connect.h"
#include "proxy/https_proxy.h"
#include "proxy/socks5_client.h"
#include "proxy/target_address.h"
#include "stream/timeout.h"
#include "tcp/bind_tcp_socket.h"
#include "tcp/connect_proxy_socket.h"
#include "tcp/system_resolver.h"
#include "tls/tls_config_cache.h"
#include "websocket/open_websocket_stream.h"
#include "websocket/websocket_endpoint.h"

namespace tov_common::socket_client {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using bytes_codec::IoError;
using proxy::ProxyKind;
using ConnectResult = stream::Result<ConnectedStream, IoError>;
using TunnelResult = stream::Result<tov_common::tcp::TunnelStream, IoError>;

constexpr const char* kProxyTarget = "tov_common::proxy";

IoError other_error(std::string text) { return {bytes_codec::IoErrorKind::Other, std::move(text), {}}; }

// Gives none for text that is not wholly a 16-bit number, which makes resolve_host_port use its
// default: "+443" gives 443, "70000" and "-1" give none.
std::optional<std::uint16_t> port_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return port;
}

stream::Result<tcp::endpoint, IoError> local_address_of(tcp::socket& socket) {
  boost::system::error_code code;
  const auto local = socket.local_endpoint(code);
  if (code) return IoError::from_code(code);
  return local;
}

// The local address is stored twice, inside the stream for its local_addr and beside it for the
// caller.
ConnectedStream framed(tov_common::tcp::TunnelStream tunnel, tcp::endpoint local) {
  return {stream::TransportStream::tcp(std::move(tunnel), local), local};
}

// Ownership of the socket passes into the handshake, which hands back the tunnel to use from then
// on. The two references must outlive the task, so the caller has to keep both objects until it
// has been awaited.
asio::awaitable<TunnelResult> through_http(tcp::socket socket, const proxy::ParsedProxy& parsed,
                                           const proxy::TargetAddress& target) {
  tov_common::tcp::TunnelStream plain(std::move(socket));
  auto tunnel = co_await proxy::http_connect_handshake(std::move(plain), parsed, target);
  if (!tunnel) co_return proxy::to_io_error(tunnel.error());
  co_return std::move(tunnel).value();
}

asio::awaitable<TunnelResult> through_socks5(tcp::socket socket, const proxy::ParsedProxy& parsed,
                                             const proxy::TargetAddress& target) {
  // The handshake only borrows the socket, so it can be wrapped afterwards. On failure the socket
  // is destroyed, and so closed, with this coroutine.
  if (auto error = co_await proxy::socks5_connect(socket, target, parsed.credentials)) {
    co_return std::move(*error);
  }
  co_return tov_common::tcp::TunnelStream(std::move(socket));
}

asio::awaitable<TunnelResult> through_https(tcp::socket socket, const proxy::HttpsProxyRequest& request) {
  // Earlier TLS findings are looked up under the proxy's URL, so the text must be built the same
  // way wherever they are stored.
  const auto kind = tls::remembered_tls_type(request.proxy_url);
  const auto accept_invalid = tls::remembered_accept_invalid(request.proxy_url);
  if (kind == tls::TlsType::Plain) co_return other_error("Unreachable, TlsType::Plain in HTTPS proxy");
  std::optional<tcp::socket> open(std::move(socket));
  if (kind == tls::TlsType::NativeTls) {
    co_return co_await proxy::connect_https_proxy(std::move(open), request, accept_invalid);
  }
  // Reached for whatever is neither Plain nor NativeTls; the flag passed on is true just when
  // PortableTls was remembered.
  co_return co_await proxy::connect_https_proxy_portable(
      std::move(open), request, kind == tls::TlsType::PortableTls, accept_invalid, accept_invalid);
}

asio::awaitable<ConnectResult> connect_through_proxy(const config::Socks5Server& settings,
                                                     const std::string& target_text,
                                                     std::optional<tcp::endpoint> local,
                                                     std::uint64_t timeout_ms) {
  auto parsed = proxy::parse_proxy_url(settings.proxy, timeout_ms);
  if (!parsed) co_return proxy::to_io_error(parsed.error());
  // Separate settings replace the credentials only when both are filled in. A user name with an
  // empty password leaves what parse_proxy_url produced.
  if (!settings.username.empty() && !settings.password.empty()) {
    proxy::set_credentials(*parsed, settings.username, settings.password);
  }
  TOV_LOG(kProxyTarget, trace, "Connect to proxy server");
  const auto proxy_address = resolve_address(*parsed);
  if (!proxy_address) co_return proxy::to_io_error(proxy_address.error());
  // Parsed before a socket is opened, so a malformed target costs no connection to the proxy.
  const auto target = proxy::parse_target_address(target_text);
  if (!target) co_return proxy::to_io_error(target.error());
  // Without a given local endpoint the bind address is derived from the proxy's, because a socket
  // can only reach peers of its own address family.
  const tcp::endpoint bind_to = local.value_or(tov_common::tcp::unspecified_for(*proxy_address));

  auto socket = co_await tov_common::tcp::connect_proxy_socket(bind_to, *proxy_address, timeout_ms);
  if (!socket) co_return std::move(socket).error();
  // Read now, because the socket is moved into the handshake below and can no longer be asked
  // afterwards.
  const auto local_address = local_address_of(*socket);
  if (!local_address) co_return local_address.error();

  const std::string proxy_text = proxy::endpoint_text(*proxy_address);
  // A placeholder that both branches below overwrite; TunnelResult needs some content until then.
  TunnelResult tunnel = other_error("no tunnel");
  if (parsed->kind == ProxyKind::Https) {
    TOV_LOG(kProxyTarget, trace, "Connect to remote https proxy server: {}", proxy_text);
    const proxy::HttpsProxyRequest request{bind_to, *proxy_address, *parsed, *target,
                                           "https://" + proxy::proxy_host_port(*parsed)};
    tunnel = co_await through_https(std::move(socket).value(), request);
  } else {
    const bool http = parsed->kind == ProxyKind::Http;
    if (http) {
      TOV_LOG(kProxyTarget, trace, "Connect to remote http proxy server: {}", proxy_text);
    } else {
      TOV_LOG(kProxyTarget, trace, "Connect to remote socket5 proxy server: {}", proxy_text);
    }
    // Nothing runs yet: an Asio awaitable starts when it is awaited. The references it holds point
    // into this coroutine's frame, which stays alive until the handshake has ended.
    auto handshake = http ? through_http(std::move(socket).value(), *parsed, *target)
                          : through_socks5(std::move(socket).value(), *parsed, *target);
    auto outcome = co_await stream::within(timeout_ms, std::move(handshake));
    // Two layers are unpacked here. An empty outcome means the time ran out, while a present one
    // holds the handshake's own tunnel or error.
    tunnel = outcome ? std::move(*outcome) : TunnelResult(stream::timeout_error());
  }
  if (!tunnel) co_return std::move(tunnel).error();
  co_return framed(std::move(tunnel).value(), *local_address);
}

// Returns the error code as a value, so a refused connection raises no exception and the caller
// can go on to its next address. The socket is borrowed and must outlive the task.
asio::awaitable<boost::system::error_code> connect_socket(tcp::socket& socket, tcp::endpoint peer) {
  boost::system::error_code code;
  co_await socket.async_connect(peer, asio::redirect_error(asio::use_awaitable, code));
  co_return code;
}

// host and port of "host:port" or "[v6]:port" for the resolver.
std::pair<std::string, std::string> resolver_query(const std::string& target) {
  // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:80" gives
  // "[::1]" and "80". Text without a colon gets an empty port, which connect_directly refuses.
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return {target, ""};
  std::string host = target.substr(0, colon);
  // Brackets belong to the written form only; the resolver expects the bare address "::1".
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return {host, target.substr(colon + 1)};
}

asio::awaitable<ConnectResult> connect_directly(const std::string& target,
                                                std::optional<tcp::endpoint> local,
                                                std::uint64_t timeout_ms) {
  const auto executor = co_await asio::this_coro::executor;
  const auto [host, port] = resolver_query(target);
  if (port.empty()) co_return other_error("invalid socket address: " + target);
  tcp::resolver resolver(executor);
  boost::system::error_code code;
  const auto endpoints =
      co_await resolver.async_resolve(host, port, asio::redirect_error(asio::use_awaitable, code));
  if (code) co_return IoError::from_code(code);
  // Addresses are tried in the resolver's order, and each connect gets the full limit: three
  // silent addresses at 5000 ms can take 15 seconds.
  for (const auto& entry : endpoints) {
    const tcp::endpoint peer = entry.endpoint();
    auto socket = tov_common::tcp::bind_tcp_socket(
        executor, local.value_or(tov_common::tcp::unspecified_for(peer)));
    // A failed bind is not final, because a later address may suit the requested local endpoint,
    // for example by being of the same family.
    if (!socket) continue;
    const auto connected = co_await stream::within(timeout_ms, connect_socket(*socket, peer));
    // Either the time ran out, leaving no value, or the connect finished with an error code, which
    // converts to true when set.
    if (!connected || *connected) continue;  // the socket closes with it
    boost::system::error_code ignored;
    // Turns off Nagle's delay for small frames. A failure affects only latency, so the connection
    // is kept.
    socket->set_option(tcp::no_delay(true), ignored);
    const auto local_address = local_address_of(*socket);
    if (!local_address) co_return local_address.error();
    co_return framed(tov_common::tcp::TunnelStream(std::move(socket).value()), *local_address);
  }
  co_return other_error("Failed to connect to " + target);
}

}  // namespace

// The target is taken by value so that it lives in this coroutine's frame; the inner tasks refer
// to it across their suspensions. The same holds for the settings copy, which stays in scope until
// the proxy path has finished.
asio::awaitable<ConnectResult> connect_via_proxy(std::string target, std::optional<tcp::endpoint> local,
                                                 std::uint64_t timeout_ms) {
  if (const auto settings = config::get_socks()) {
    co_return co_await connect_through_proxy(*settings, target, local, timeout_ms);
  }
  co_return co_await connect_directly(target, local, timeout_ms);
}

asio::awaitable<stream::Result<stream::TransportStream, IoError>> connect_rendezvous_server(
    std::string address, std::uint64_t timeout_ms) {
  const std::string endpoint = websocket::websocket_endpoint(address);
  // The scheme of the rewritten text decides the transport. Without one, the TCP path below uses
  // the caller's address, not the rewritten text.
  if (endpoint.starts_with("ws://") || endpoint.starts_with("wss://")) {
    auto opened = co_await websocket::open_websocket_stream(endpoint, timeout_ms);
    if (!opened) co_return std::move(opened).error();
    co_return stream::TransportStream::websocket(std::move(opened).value());
  }
  auto connected = co_await connect_via_proxy(address, std::nullopt, timeout_ms);
  if (!connected) co_return std::move(connected).error();
  // The local address beside the stream is dropped here, but the stream still answers local_addr
  // with it.
  co_return std::move(connected->stream);
}

stream::Result<tcp::endpoint, proxy::ProxyConnectError> resolve_address(const proxy::ParsedProxy& parsed) {
  TOV_LOG(kProxyTarget, trace, "Resolving socket address");
  switch (parsed.kind) {
    case ProxyKind::Http:
      return resolve_host_port(parsed.address, proxy::kHttpDefaultPort);
    case ProxyKind::Https:
      return resolve_host_port(parsed.address, proxy::kHttpsDefaultPort);
    case ProxyKind::Socks5:
      break;
  }
  // For SOCKS5 the parsed proxy already holds a socket address, so no look-up is made.
  return parsed.socks_address;
}

stream::Result<tcp::endpoint, proxy::ProxyConnectError> resolve_host_port(const std::string& address,
                                                                          std::uint16_t default_port) {
  const auto parts = proxy::split_host_port(address);
  const auto port = parts.port ? port_number(*parts.port) : std::nullopt;
  auto found = tov_common::tcp::resolve_blocking(parts.host, port.value_or(default_port));
  if (!found) return proxy::ProxyConnectError::io_error(std::move(found).error());
  // An empty list without an error becomes a failure of its own, which names the address and keeps
  // front() below valid.
  if (found->empty()) {
    return proxy::ProxyConnectError::with_text(proxy::ProxyErrorKind::AddressResolutionFailed, address);
  }
  return found->front();
}

}  // namespace tov_common::socket_client
