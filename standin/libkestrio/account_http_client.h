#pragma once
// One account-server request as the core performs it: http, or https verified against the system's trust store
// (which SSL_CERT_FILE may name). The answer's body is refused past kMostAnswerBytes, by its Content-Length before
// it is read and by count when there is none, and a gzip body once inflated past it; every wait is bounded: the connection, each read or write, and
// the whole exchange.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrio::standin {

inline constexpr size_t kMostAnswerBytes = 32u << 20;

struct RequestWaits {
  std::chrono::milliseconds connect{30'000};
  // For each read or write: a server that sends nothing for this long has stopped answering.
  std::chrono::milliseconds idle{30'000};
  // From the start to the answer's last byte.
  std::chrono::milliseconds whole{300'000};
};

struct AccountRequest {
  std::string url;
  std::string method;  // "get", "post", "put" or "delete"
  std::optional<std::string> body;
  nlohmann::json headers;  // an object of names to texts; other values are left out
};

// Lets a reset cut a running request short: watch registers the connected socket (false: give the request up),
// unwatch comes before the socket closes.
struct SocketWatch {
  std::function<bool(int handle)> watch;
  std::function<void(int handle)> unwatch;
};

// The answer as {"body", "headers" (names in lower case, repeated ones joined by ", "), "status_code"}; throws
// with the reason when the request fails.
nlohmann::json performAccountRequest(const AccountRequest& request, const RequestWaits& waits, const SocketWatch& watch);

}  // namespace kestrio::standin
