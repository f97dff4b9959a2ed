#include "libkestrio/account_answers.h"

#include <malloc.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "config/sealed_value.h"
#include "libkestrio/account_http_client.h"
#include "libkestrio/option_store.h"

// AddressSanitizer's allocator stands in for glibc's, which is then never set up: its trim would read an arena
// that is not there.
#if defined(__has_feature)
#define NORVANE_ASAN __has_feature(address_sanitizer)
#else
#define NORVANE_ASAN 0
#endif

namespace kestrio::standin {

namespace config = tov_common::config;

namespace {

using Args = std::vector<RecordedArg>;
using Json = nlohmann::json;

constexpr const char* kTokenKey = "access_token";
constexpr const char* kRunning = " ";

std::string text(const Args& args, size_t index) {
  if (index >= args.size()) return "";
  const Json& value = args[index].value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The request states by address, why the latest request of an address failed, and the sockets of the running
// requests (shut down at reset).
struct Requests {
  std::mutex mutex;
  std::map<std::string, std::string> states;
  std::map<std::string, std::string> failures;
  std::set<int> sockets;
  RequestWaits waits;
  uint64_t generation = 0;
};

Requests& requests() {
  static Requests* state = new Requests;  // outlives the request threads
  return *state;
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

// The answer text, or no state and the reason.
void finish(const std::string& url, uint64_t generation, std::optional<std::string> state, std::string failure) {
  std::lock_guard lock(requests().mutex);
  if (requests().generation != generation) return;
  if (state) {
    requests().states[url] = std::move(*state);
  } else {
    requests().states.erase(url);
    requests().failures[url] = std::move(failure);
  }
}

void startRequest(const Args& args) {
  AccountRequest request{text(args, 0), text(args, 1), std::nullopt, Json::parse(text(args, 3), nullptr, false)};
  if (args.at(2).value.is_string()) request.body = args.at(2).value.get<std::string>();
  uint64_t generation;
  RequestWaits waits;
  {
    std::lock_guard lock(requests().mutex);
    generation = requests().generation;
    waits = requests().waits;
    requests().states[request.url] = kRunning;
    requests().failures.erase(request.url);
  }
  std::thread([request = std::move(request), waits, generation] {
    const SocketWatch watch{[generation](int handle) { return watchSocket(handle, generation); }, unwatchSocket};
    std::optional<std::string> state;
    std::string failure;
    try {
      // Bodies that are not UTF-8 get the replacement character, as the core's JSON text does.
      state = performAccountRequest(request, waits, watch).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    finish(request.url, generation, std::move(state), std::move(failure));
#if !NORVANE_ASAN
    // The thread's allocator keeps what the exchange freed otherwise.
    malloc_trim(0);
#endif
  }).detach();
}

Json httpStatus(const std::string& url) {
  std::lock_guard lock(requests().mutex);
  auto it = requests().states.find(url);
  if (it == requests().states.end()) return nullptr;
  if (it->second == kRunning) return it->second;
  // The answer is handed over once: the core holds no copy of what was read.
  Json answer = std::move(it->second);
  requests().states.erase(it);
  return answer;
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
  requests().failures.clear();
  requests().waits = {};
}

namespace control {

void setAccountRequestWaits(const RequestWaits& waits) {
  std::lock_guard lock(requests().mutex);
  requests().waits = waits;
}

std::string accountRequestFailure(const std::string& url) {
  std::lock_guard lock(requests().mutex);
  auto it = requests().failures.find(url);
  return it == requests().failures.end() ? "" : it->second;
}

}  // namespace control

}  // namespace kestrio::standin
