/*
 * Performs one HTTP or HTTPS request on the calling thread and gives body, headers and status as
 * JSON; failures are thrown. The address and the request are checked first, then an Exchange
 * connects, shakes hands for https, and does the round trip. Connecting, handshake, writing and
 * reading run under a timer, with a deadline for the whole exchange on top. The connected socket
 * is handed to the caller's watch, so that another thread can shut it down meanwhile.
 */
#include "libkestrio/account_http_client.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <zlib.h>

namespace kestrio::standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

namespace {

constexpr const char* kNotReached = "The server could not be reached in time";
constexpr const char* kStoppedAnswering = "The server stopped answering";
constexpr const char* kTookTooLong = "The answer took too long";

std::string answerTooLargeText() { return "The answer is larger than " + std::to_string(kMostAnswerBytes >> 20) + " MB"; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The inflated body of a gzip answer, counted while it is inflated; a body that is not gzip is refused.
std::string inflatedBody(const std::string& body) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("The answer could not be inflated");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  // Room for the most at once (only what is written is resident): growing by steps would hold the old and the
  // new room together.
  out.reserve(kMostAnswerBytes);
  char chunk[16384];
  int status = Z_OK;
  // Goes on while inflate makes progress. A body cut short ends with Z_BUF_ERROR and fails the
  // test after the loop.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t made = sizeof chunk - stream.avail_out;
    // Tested before appending, so out stays within the limit and its reserved room.
    if (out.size() + made > kMostAnswerBytes) {
      inflateEnd(&stream);
      throw std::runtime_error(answerTooLargeText());
    }
    out.append(chunk, made);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("The answer could not be inflated");
  return out;
}

struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

// Splits an address into what the connection and the request line need. An https address with
// neither port nor path gives port 443 and target "/"; the target keeps the query and its
// percent-encoding.
Target parseTarget(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) throw std::runtime_error("Invalid address");
  const std::string scheme = lower(std::string(parsed->scheme()));
  if (scheme != "http" && scheme != "https") throw std::runtime_error("Unsupported scheme");
  Target target;
  target.tls = scheme == "https";
  target.host = parsed->host();
  target.port = parsed->has_port() ? std::string(parsed->port()) : target.tls ? "443" : "80";
  target.target = parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target());
  if (target.host.empty()) throw std::runtime_error("Invalid address");
  return target;
}

http::verb verbOf(const std::string& method) {
  if (method == "get") return http::verb::get;
  if (method == "post") return http::verb::post;
  if (method == "put") return http::verb::put;
  if (method == "delete") return http::verb::delete_;
  throw std::runtime_error("Unsupported HTTP method");
}

http::request<http::string_body> messageOf(const AccountRequest& request, const Target& target) {
  http::request<http::string_body> message{verbOf(request.method), target.target, 11};
  message.set(http::field::host, target.host);
  if (request.headers.is_object()) {
    for (const auto& [name, value] : request.headers.items()) {
      if (value.is_string()) message.set(name, value.get<std::string>());
    }
  }
  if (request.body) {
    message.body() = *request.body;
    // Comes after the headers, so the Content-Length of the real body replaces one the caller
    // gave.
    message.prepare_payload();
  }
  return message;
}

// One exchange on a context of its own. Each asynchronous step runs to its end on the calling thread, or is
// cancelled at its time and fails with the wait that ran out.
class Exchange {
 public:
  Exchange(const RequestWaits& waits, const SocketWatch& watch)
      : waits_(waits), watch_(watch), deadline_(Clock::now() + waits.whole) {}
  ~Exchange() {
    // Runs before the socket member closes: once closed, its number could belong to another
    // socket, which the watcher must not shut down.
    if (watched_) watch_.unwatch(socket_.native_handle());
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  tcp::socket& socket() { return socket_; }

  void connect(const Target& target) {
    tcp::resolver resolver(io_);
    const auto endpoints = resolver.resolve(target.host, target.port);
    // One limit for all addresses together: with a connect wait of 10 s, a first attempt refused
    // after 4 s leaves 6 s for the next.
    const Clock::time_point until = std::min(Clock::now() + waits_.connect, deadline_);
    std::optional<beast::system_error> failure = beast::system_error(asio::error::host_not_found);
    for (const auto& entry : endpoints) {
      beast::error_code ignored;
      // async_connect opens a closed socket, so a failed one is closed to let the next address
      // start with its own protocol.
      socket_.close(ignored);
      try {
        // A timeout is thrown as a plain runtime_error, which the catch below lets through: with
        // the time used up, no further address is tried.
        step(until, kNotReached, [&](auto&& done) { socket_.async_connect(entry.endpoint(), done); });
        failure.reset();
        break;
      } catch (const beast::system_error& error) {
        failure = error;
      }
    }
    if (failure) throw *failure;
    // Watched after the loop, as the handle may change with each attempt. When the watch refuses,
    // the exchange ends here and watched_ stays false, so nothing is unwatched.
    if (!watch_.watch(socket_.native_handle())) throw std::runtime_error("Cancelled");
    watched_ = true;
  }

  template <typename Stream>
  void handshake(Stream& stream) {
    step(idleUntil(), kStoppedAnswering, [&](auto&& done) { stream.async_handshake(asio::ssl::stream_base::client, done); });
  }

  template <typename Stream>
  Json roundTrip(Stream& stream, const http::request<http::string_body>& request) {
    step(idleUntil(), kStoppedAnswering, [&](auto&& done) { http::async_write(stream, request, done); });
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Counts the body as received; inflatedBody applies the same limit to the inflated one.
    parser.body_limit(kMostAnswerBytes);
    while (!parser.is_done()) {
      try {
        // Each read gets a fresh idle wait, capped by the deadline: with 30 s idle and 120 s in
        // all, a read begun at 100 s ends at 120 s.
        step(idleUntil(), kStoppedAnswering, [&](auto&& done) { http::async_read_some(stream, buffer, parser, done); });
      } catch (const beast::system_error& error) {
        if (error.code() == http::error::body_limit) throw std::runtime_error(answerTooLargeText());
        throw;
      }
    }
    auto& response = parser.get();
    Json headers = Json::object();
    for (const auto& field : response) {
      const std::string name = lower(std::string(field.name_string()));
      const std::string value(field.value());
      // Repeated fields are joined: values a and b under one name give "a, b".
      headers[name] = headers.contains(name) ? headers[name].get<std::string>() + ", " + value : value;
    }
    // A gzip body is handed on inflated, without the headers that described it as sent.
    if (headers.contains("content-encoding") && lower(headers["content-encoding"].get<std::string>()) == "gzip") {
      response.body() = inflatedBody(response.body());
      headers.erase("content-encoding");
      headers.erase("content-length");
    }
    return {{"body", std::move(response.body())}, {"headers", headers}, {"status_code", response.result_int()}};
  }

 private:
  Clock::time_point idleUntil() const { return std::min(Clock::now() + waits_.idle, deadline_); }

  // Starts the operation and the timer on one context; whichever finishes first cancels the other.
  // run() returns once both handlers have run, which is why they may refer to the locals here.
  template <typename Start>
  void step(Clock::time_point until, const char* late, Start start) {
    bool expired = false;
    beast::error_code result;
    timer_.expires_at(until);
    timer_.async_wait([&](beast::error_code error) {
      if (error) return;
      expired = true;
      beast::error_code ignored;
      socket_.cancel(ignored);  // not closed: a watched handle stays this socket's until unwatched
    });
    start([&](beast::error_code error, auto&&...) {
      result = error;
      timer_.cancel();
    });
    // A finished run() leaves the context stopped, and the next one would return at once without
    // this.
    io_.restart();
    io_.run();
    if (!result) return;
    // until equals the deadline when that was the nearer limit, and then the whole time is what
    // ran out.
    if (expired) throw std::runtime_error(until == deadline_ ? kTookTooLong : late);
    throw beast::system_error(result);
  }

  const RequestWaits waits_;
  const SocketWatch& watch_;
  const Clock::time_point deadline_;
  // Declared before the socket and the timer, which are built on it and must be destroyed first.
  asio::io_context io_;
  tcp::socket socket_{io_};
  asio::steady_timer timer_{io_};
  bool watched_ = false;
};

}  // namespace

Json performAccountRequest(const AccountRequest& request, const RequestWaits& waits, const SocketWatch& watch) {
  const Target target = parseTarget(request.url);
  const http::request<http::string_body> message = messageOf(request, target);
  Exchange exchange(waits, watch);
  exchange.connect(target);
  if (!target.tls) return exchange.roundTrip(exchange.socket(), message);
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_default_verify_paths();
  context.set_verify_mode(asio::ssl::verify_peer);
  // Refers to the exchange's socket, so the timeouts and the watch act on the TLS connection too.
  asio::ssl::stream<tcp::socket&> stream(exchange.socket(), context);
  stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
  boost::system::error_code notAnAddress;
  asio::ip::make_address(target.host, notAnAddress);
  // The server name extension takes host names, not IP addresses.
  if (notAnAddress) SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str());
  exchange.handshake(stream);
  return exchange.roundTrip(stream, message);
}

}  // namespace kestrio::standin
