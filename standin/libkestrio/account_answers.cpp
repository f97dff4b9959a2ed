#include "libkestrio/account_answers.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include "config/sealed_value.h"
#include "libkestrio/option_store.h"

namespace kestrio::standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace config = tov_common::config;
using asio::ip::tcp;

namespace {

using Args = std::vector<RecordedArg>;
using Json = nlohmann::json;

constexpr const char* kTokenKey = "access_token";
constexpr const char* kRunning = " ";
constexpr int kSocketTimeoutSeconds = 30;

std::string text(const Args& args, size_t index) {
  if (index >= args.size()) return "";
  const Json& value = args[index].value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The request states by address, and the sockets of the running requests (shut down at reset).
struct Requests {
  std::mutex mutex;
  std::map<std::string, std::string> states;
  std::set<int> sockets;
  uint64_t generation = 0;
};

Requests& requests() {
  static Requests* state = new Requests;  // outlives the request threads
  return *state;
}

struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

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

// Registers the socket for a reset's shutdown; false when a reset came since the request started.
bool watchSocket(int handle, uint64_t generation) {
  std::lock_guard lock(requests().mutex);
  if (requests().generation != generation) return false;
  requests().sockets.insert(handle);
  return true;
}

void unwatchSocket(int handle) {
  std::lock_guard lock(requests().mutex);
  requests().sockets.erase(handle);
}

template <typename Stream>
Json roundTrip(Stream& stream, const http::request<http::string_body>& request) {
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  http::read(stream, buffer, parser);
  const auto& response = parser.get();
  Json headers = Json::object();
  for (const auto& field : response) {
    const std::string name = lower(std::string(field.name_string()));
    const std::string value(field.value());
    headers[name] = headers.contains(name) ? headers[name].get<std::string>() + ", " + value : value;
  }
  return {{"body", response.body()}, {"headers", headers}, {"status_code", response.result_int()}};
}

Json perform(const Target& target, http::request<http::string_body> request, uint64_t generation) {
  asio::io_context io;
  tcp::resolver resolver(io);
  tcp::socket socket(io);
  asio::connect(socket, resolver.resolve(target.host, target.port));
  if (!watchSocket(socket.native_handle(), generation)) throw std::runtime_error("Cancelled");
  struct Unwatch {
    int handle;
    ~Unwatch() { unwatchSocket(handle); }
  } unwatch{socket.native_handle()};
  timeval timeout{kSocketTimeoutSeconds, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (!target.tls) return roundTrip(socket, request);
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_default_verify_paths();
  context.set_verify_mode(asio::ssl::verify_peer);
  asio::ssl::stream<tcp::socket&> stream(socket, context);
  stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
  boost::system::error_code ignored;
  asio::ip::make_address(target.host, ignored);
  if (ignored) SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str());
  stream.handshake(asio::ssl::stream_base::client);
  return roundTrip(stream, request);
}

void finish(const std::string& url, uint64_t generation, std::optional<std::string> state) {
  std::lock_guard lock(requests().mutex);
  if (requests().generation != generation) return;
  if (state) {
    requests().states[url] = std::move(*state);
  } else {
    requests().states.erase(url);
  }
}

void startRequest(const Args& args) {
  const std::string url = text(args, 0);
  const std::string method = text(args, 1);
  const Json& body = args.at(2).value;
  const Json headers = Json::parse(text(args, 3), nullptr, false);
  uint64_t generation;
  {
    std::lock_guard lock(requests().mutex);
    generation = requests().generation;
    requests().states[url] = kRunning;
  }
  std::thread([url, method, body, headers, generation] {
    std::optional<std::string> state;
    try {
      const Target target = parseTarget(url);
      http::request<http::string_body> request{verbOf(method), target.target, 11};
      request.set(http::field::host, target.host);
      if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {
          if (value.is_string()) request.set(name, value.get<std::string>());
        }
      }
      if (body.is_string()) {
        request.body() = body.get<std::string>();
        request.prepare_payload();
      }
      // Bodies that are not UTF-8 get the replacement character, as the core's JSON text does.
      state = perform(target, std::move(request), generation).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
      state.reset();  // the request failed: no state
    }
    finish(url, generation, std::move(state));
  }).detach();
}

Json httpStatus(const std::string& url) {
  std::lock_guard lock(requests().mutex);
  auto it = requests().states.find(url);
  if (it == requests().states.end()) return nullptr;
  return it->second;
}

void storeToken(const std::string& token) {
  writeOption(OptionStore::Local, kTokenKey, token.empty() ? "" : config::encrypt_stored_value(token, config::kTokenLengthLimit));
}

std::string readToken() {
  const config::OpenedValue opened = config::decrypt_stored_value(readOption(OptionStore::Local, kTokenKey), config::kSealedMarker);
  return opened.text;
}

}  // namespace

std::optional<Json> accountAnswer(Op operation, const Args& args) {
  switch (operation) {
    case Op::main_http_request:
      startRequest(args);
      return Json();
    case Op::main_get_http_status:
      return httpStatus(text(args, 0));
    case Op::main_get_local_option:
      if (text(args, 0) != kTokenKey) return std::nullopt;
      return readToken();
    case Op::main_set_local_option:
      if (text(args, 0) != kTokenKey) return std::nullopt;
      storeToken(text(args, 1));
      return Json();
    default:
      return std::nullopt;
  }
}

void observeAccountAnswer(Op operation, const Json& value) {
  if (operation != Op::main_account_auth_result || !value.is_string()) return;
  const Json result = Json::parse(value.get<std::string>(), nullptr, false);
  if (!result.is_object()) return;
  auto body = result.find("auth_body");
  if (body == result.end() || !body->is_object()) return;
  auto token = body->find(kTokenKey);
  if (token != body->end() && token->is_string()) storeToken(token->get<std::string>());
}

void resetAccountState() {
  std::lock_guard lock(requests().mutex);
  ++requests().generation;
  for (int handle : requests().sockets) ::shutdown(handle, SHUT_RDWR);
  requests().sockets.clear();
  requests().states.clear();
}

}  // namespace kestrio::standin
