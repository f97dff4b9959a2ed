/*
 * Serves HTTP on loopback with one accepting thread and a pool of detached workers, which share
 * one state block under one mutex. The accepting thread queues each socket and makes sure a worker
 * will take it; the worker does the TLS handshake if there is one, then reads requests in a row,
 * logs each, picks a reply and writes it whole or in pieces. Routes and scripts can change between
 * requests, as lookups take the same mutex. Stopping shuts the sockets down so that blocked reads
 * and writes return, then waits until no worker is left.
 */
#include "local_http_server.h"

#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <deque>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace account_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

// Without a '?' find gives npos and the whole target is kept; "/a?b=1" gives "/a".
std::string HttpRequest::path() const { return target.substr(0, target.find('?')); }

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

HttpReply HttpReply::json(const nlohmann::json& body, int status) {
  HttpReply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

// Each thread holds this through its own shared_ptr, so it lives until the last of them lets go.
struct LocalHttpServer::Shared {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  // Guards all the fields below, up to the counters; tls is set before the accepting thread starts
  // and is not replaced afterwards.
  std::mutex mutex;
  // Signals a new log entry, the stop and the end of a worker, so each waiter checks its own
  // condition again.
  std::condition_variable changed;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, RouteHandler> routes;
  std::map<std::pair<std::string, std::string>, RouteHandler> prefixRoutes;
  std::map<std::pair<std::string, std::string>, std::deque<HttpReply>> scripted;
  std::vector<HttpRequest> log;
  // Native handles of the sockets queued or being served, kept so that stop() can shut them down.
  std::vector<int> connections;
  std::condition_variable work;
  std::deque<tcp::socket> pending;  // accepted, not yet taken by a worker
  size_t idle = 0;                  // workers waiting for a connection or starting
  int serving = 0;                  // workers whose thread still runs

  static void acceptLoop(const std::shared_ptr<Shared>& self);
  static void workLoop(const std::shared_ptr<Shared>& self);
  void serve(tcp::socket socket);
  template <typename Stream>
  void answer(Stream& stream, tcp::socket& socket);
  // The reply's header, then its body piece by piece at its pace; false when the connection or the server ended.
  template <typename Stream>
  bool writeInPieces(Stream& stream, const HttpReply& reply, bool keepOpen);
  HttpReply replyFor(const HttpRequest& request);
  // Waits for the time or the stop; false when stopping.
  bool waitFor(std::chrono::milliseconds time);
};

void LocalHttpServer::Shared::acceptLoop(const std::shared_ptr<Shared>& self) {
  while (true) {
    boost::system::error_code error;
    tcp::socket socket(self->io);
    self->acceptor.accept(socket, error);
    std::lock_guard lock(self->mutex);
    // stop() shuts the listener down, which makes accept fail and ends this loop. A connection
    // accepted while stop() ran is closed here, since stop() has already gone through the list.
    if (error || self->stopping) return;
    self->connections.push_back(socket.native_handle());
    self->pending.push_back(std::move(socket));
    // Every connection is served at once: by a waiting worker, else by a new one (starting a thread per
    // connection costs more than the exchange itself).
    if (self->idle < self->pending.size()) {
      // Both counts rise here under the lock, not in the new thread, so the next accept already
      // counts the starting worker. With one idle worker and a second socket queued before it
      // wakes, 1 < 2 starts another.
      ++self->idle;
      ++self->serving;
      std::thread([self] { workLoop(self); }).detach();
    }
    self->work.notify_one();
  }
}

void LocalHttpServer::Shared::workLoop(const std::shared_ptr<Shared>& self) {
  std::unique_lock lock(self->mutex);
  while (true) {
    self->work.wait(lock, [&] { return self->stopping || !self->pending.empty(); });
    // The wait ends with an empty queue only when stopping. Sockets queued before the stop are
    // still taken, and their reads end at once because stop() has shut them down.
    if (self->pending.empty()) break;
    tcp::socket socket = std::move(self->pending.front());
    self->pending.pop_front();
    --self->idle;
    // The lock is released while serving, or one slow exchange would hold up the others and the
    // stop.
    lock.unlock();
    self->serve(std::move(socket));
    lock.lock();
    ++self->idle;
  }
  --self->idle;
  --self->serving;
  self->changed.notify_all();
}

void LocalHttpServer::Shared::serve(tcp::socket socket) {
  const int handle = socket.native_handle();
  if (tls) {
    // The stream only refers to the socket, so this function keeps owning it and the plain socket
    // can still be shut down beneath TLS.
    asio::ssl::stream<tcp::socket&> stream(socket, *tls);
    boost::system::error_code error;
    stream.handshake(asio::ssl::stream_base::server, error);
    if (!error) answer(stream, socket);
  } else {
    answer(socket, socket);
  }
  std::lock_guard lock(mutex);
  // The handle leaves the list before the socket closes. In the other order the system could give
  // the number to a new descriptor, and stop() would shut that one down.
  connections.erase(std::remove(connections.begin(), connections.end(), handle), connections.end());
}

bool LocalHttpServer::Shared::waitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex);
  // A new log entry also wakes this wait; the predicate sends it back to sleep for the time that
  // remains.
  changed.wait_for(lock, time, [this] { return stopping; });
  return !stopping;
}

// Picks the reply in this order: next scripted one, exact route, prefix route, 404. The handler is
// copied under the lock and run after its release, so it may call the server's own methods without
// a deadlock.
HttpReply LocalHttpServer::Shared::replyFor(const HttpRequest& request) {
  RouteHandler handler;
  {
    std::lock_guard lock(mutex);
    log.push_back(request);
    // The request is logged before its reply exists, so waitForRequests() can return before the
    // client has its answer.
    changed.notify_all();
    const auto key = std::make_pair(request.method, request.path());
    // A used-up script leaves an empty queue in the map, hence the second check.
    if (auto it = scripted.find(key); it != scripted.end() && !it->second.empty()) {
      HttpReply reply = std::move(it->second.front());
      it->second.pop_front();
      return reply;
    }
    if (auto it = routes.find(key); it != routes.end()) handler = it->second;
    // The map is sorted and the first match wins: for "/a/b/c" with prefixes "/a" and "/a/b", "/a"
    // answers.
    for (const auto& [prefix, candidate] : prefixRoutes) {
      if (!handler && prefix.first == request.method && key.second.rfind(prefix.second, 0) == 0) handler = candidate;
    }
  }
  if (!handler) return HttpReply::json({{"error", "Not found"}}, 404);
  return handler(request);
}

template <typename Stream>
void LocalHttpServer::Shared::answer(Stream& stream, tcp::socket& socket) {
  // Requests follow one another on a connection until the client closes it or asks to, as on a real server.
  beast::flat_buffer buffer;
  while (true) {
    // A parser takes one message, so each request gets a new one. The buffer stays outside the
    // loop because a read may already have taken in bytes of the next request.
    http::request_parser<http::string_body> parser;
    // A body above 16 MiB makes the read fail, which ends the connection without a reply.
    parser.body_limit(16 * 1024 * 1024);
    boost::system::error_code error;
    http::read(stream, buffer, parser, error);
    if (error) return;
    const auto& message = parser.get();
    HttpRequest request{std::string(message.method_string()), std::string(message.target()), {}, message.body()};
    for (const auto& field : message) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

    const HttpReply reply = replyFor(request);
    if (reply.delay.count() > 0 && !waitFor(reply.delay)) return;
    // The long wait stands for no end; stop() wakes it, and the connection then closes unanswered.
    if (reply.stall) {
      waitFor(std::chrono::hours(24));
      return;
    }
    // This shuts down the TCP socket itself, so under TLS the client sees the connection end
    // without a TLS closing message.
    if (reply.drop) {
      ::shutdown(socket.native_handle(), SHUT_RDWR);
      return;
    }
    // A body framed by closing ends only when the connection does, so it rules out another
    // request.
    const bool keepOpen = message.keep_alive() && reply.framing != Framing::close;
    if (reply.framing != Framing::length || reply.pace.count() > 0 || reply.cutAfter) {
      if (!writeInPieces(stream, reply, keepOpen) || !keepOpen) return;
      continue;
    }
    // Beast writes HTTP/1.1 as 11.
    http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
    if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
    // insert() adds a field beside one of the same name, so a repeated header such as Set-Cookie
    // goes out each time.
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.keep_alive(keepOpen);
    response.body() = reply.body;
    // Sets Content-Length from the body, so it must come after the body is assigned.
    response.prepare_payload();
    http::write(stream, response, error);
    if (error || !keepOpen) return;
  }
}

template <typename Stream>
bool LocalHttpServer::Shared::writeInPieces(Stream& stream, const HttpReply& reply, bool keepOpen) {
  http::response<http::empty_body> head{static_cast<http::status>(reply.status), 11};
  if (!reply.contentType.empty()) head.set(http::field::content_type, reply.contentType);
  for (const auto& [name, value] : reply.headers) head.insert(name, value);
  head.keep_alive(keepOpen);
  // The full size is announced even when cutAfter shortens the body, so the client can tell that
  // it broke off.
  if (reply.framing == Framing::length) head.content_length(reply.body.size());
  if (reply.framing == Framing::chunked) head.chunked(true);
  boost::system::error_code error;
  http::response_serializer<http::empty_body> serializer(head);
  http::write_header(stream, serializer, error);
  // For a body of 100 bytes with pieceBytes 40 and cutAfter 70, sent is 70 and the pieces are 40
  // and 30 bytes.
  const size_t sent = std::min(reply.body.size(), reply.cutAfter.value_or(reply.body.size()));
  for (size_t at = 0; !error && at < sent; at += reply.pieceBytes) {
    if (at > 0 && reply.pace.count() > 0 && !waitFor(reply.pace)) return false;
    const auto piece = asio::buffer(reply.body.data() + at, std::min(reply.pieceBytes, sent - at));
    if (reply.framing == Framing::chunked) {
      asio::write(stream, http::make_chunk(piece), error);
    } else {
      asio::write(stream, piece, error);
    }
  }
  // Returning before the last chunk leaves a cut chunked body without its end; false makes
  // answer() give up the connection.
  if (reply.cutAfter) return false;
  if (!error && reply.framing == Framing::chunked) asio::write(stream, http::make_chunk_last(), error);
  return !error;
}

std::string gzipped(const std::string& data) {
  z_stream stream{};
  // 31 is 15, the largest window, plus 16, which asks zlib for a gzip header and trailer.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // The output is sized for the worst case, so one deflate call with Z_FINISH can complete the
  // stream; it is trimmed to the real length afterwards.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The listener is bound and listening before the thread starts, so a client can connect as soon as
// the constructor returns. A failure to set it up throws before there is a thread to join.
LocalHttpServer::LocalHttpServer(std::optional<TlsFiles> tlsFiles, unsigned short port)
    : shared_(std::make_shared<Shared>()), tls_(tlsFiles.has_value()) {
  if (tlsFiles) {
    shared_->tls.emplace(asio::ssl::context::tls_server);
    shared_->tls->use_certificate_chain_file(tlsFiles->certificate);
    shared_->tls->use_private_key_file(tlsFiles->privateKey, asio::ssl::context::pem);
  }
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  shared_->acceptor.open(endpoint.protocol());
  shared_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  shared_->acceptor.bind(endpoint);
  shared_->acceptor.listen();
  // For port 0 the system chooses while binding, so the real number is read back.
  port_ = shared_->acceptor.local_endpoint().port();
  acceptor_ = std::thread([shared = shared_] { Shared::acceptLoop(shared); });
}

LocalHttpServer::~LocalHttpServer() { stop(); }

std::string LocalHttpServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void LocalHttpServer::routePrefix(const std::string& method, const std::string& prefix, RouteHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->prefixRoutes[{method, prefix}] = std::move(handler);
}

void LocalHttpServer::route(const std::string& method, const std::string& path, RouteHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->routes[{method, path}] = std::move(handler);
}

void LocalHttpServer::scriptNext(const std::string& method, const std::string& path, std::vector<HttpReply> replies) {
  std::lock_guard lock(shared_->mutex);
  auto& queue = shared_->scripted[{method, path}];
  // New replies queue behind those not given yet.
  for (HttpReply& reply : replies) queue.push_back(std::move(reply));
}

void LocalHttpServer::dropScript(const std::string& method, const std::string& path) {
  std::lock_guard lock(shared_->mutex);
  shared_->scripted.erase({method, path});
}

std::vector<HttpRequest> LocalHttpServer::log() {
  std::lock_guard lock(shared_->mutex);
  return shared_->log;
}

void LocalHttpServer::clearLog() {
  std::lock_guard lock(shared_->mutex);
  shared_->log.clear();
}

// Counts the whole log since the last clearLog(), including requests that came before this call.
bool LocalHttpServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->log.size() >= count; });
}

void LocalHttpServer::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    // A second call, such as the destructor's after an explicit stop(), returns here and does not
    // join twice.
    if (shared_->stopping) return;
    shared_->stopping = true;
    // The sockets are only shut down, not closed, because the queue or a worker still owns them.
    for (int connection : shared_->connections) ::shutdown(connection, SHUT_RDWR);
  }
  shared_->changed.notify_all();
  shared_->work.notify_all();
  ::shutdown(shared_->acceptor.native_handle(), SHUT_RDWR);
  // Joined before the wait below, so no new worker can start once serving has reached 0. A handler
  // still running delays the stop until it returns.
  acceptor_.join();
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->serving == 0; });
}

}  // namespace account_test
