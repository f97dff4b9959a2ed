#pragma once
// A real HTTP/1.1 server on 127.0.0.1 (plain or TLS) for tests: a table of routes by method and path, the
// next answers of a route scripted in turn (status, body, content type, delay, stall, drop, how the body's end is
// told, how fast it goes out and where it breaks off), and a log of every
// request with its method, target, headers and body. Connections are served at once, each on a worker thread of
// its own while it lasts (requests in a row while the client keeps it open); the workers are kept for the next
// connections until the server stops.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace account_test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // as sent, e.g. "POST"
  std::string target;  // path and query as sent, the query's order kept
  HeaderList headers;  // as sent, in order
  std::string body;

  std::string path() const;
  // The first header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

// How the end of a reply's body is told: by Content-Length, by its last chunk, or by closing the connection.
enum class Framing { length, chunked, close };

struct HttpReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";  // empty: no Content-Type header
  HeaderList headers;                             // sent besides Content-Type and Content-Length
  std::chrono::milliseconds delay{0};             // waits this long before answering
  bool stall = false;                             // never answers; the connection is held until the server stops
  bool drop = false;                              // closes the connection without answering
  Framing framing = Framing::length;
  size_t pieceBytes = 64 * 1024;                  // a paced, chunked or closed body goes out in pieces of this size
  std::chrono::milliseconds pace{0};              // waits this long before each piece but the first
  std::optional<size_t> cutAfter;                 // closes the connection after this much of the body

  static HttpReply json(const nlohmann::json& body, int status = 200);
};

using RouteHandler = std::function<HttpReply(const HttpRequest&)>;

// The data as a gzip stream, for a body sent with "Content-Encoding: gzip".
std::string gzipped(const std::string& data);

// PEM files of the server's certificate chain and private key.
struct TlsFiles {
  std::string certificate;
  std::string privateKey;
};

class LocalHttpServer {
 public:
  // Listens on 127.0.0.1 at the port (0: one of the system's choice), with TLS when files are given.
  explicit LocalHttpServer(std::optional<TlsFiles> tls = std::nullopt, unsigned short port = 0);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  unsigned short port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string url() const;

  // The handler of a method ("GET", "POST", ...) and path; a request of no route gets 404.
  void route(const std::string& method, const std::string& path, RouteHandler handler);
  // The handler of every path that begins with prefix and has no route of its own.
  void routePrefix(const std::string& method, const std::string& prefix, RouteHandler handler);
  // The route's next answers, one per request in turn, before its handler answers again.
  void scriptNext(const std::string& method, const std::string& path, std::vector<HttpReply> replies);
  // Drops the route's scripted answers not given yet.
  void dropScript(const std::string& method, const std::string& path);

  std::vector<HttpRequest> log();
  void clearLog();
  // Waits until at least count requests are logged; false when the time ran out first.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout);

  // Ends held and delayed answers, closes every connection and the listener; the destructor does it too.
  void stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  unsigned short port_ = 0;
  bool tls_ = false;
  std::thread acceptor_;
};

}  // namespace account_test
