/*
 * Exercises the order in which a client tries its TLS stacks, through an HTTPS proxy and through
 * WebSocket URLs, and the memory that lets later connects start from what worked before. A
 * recorder takes the place of the process-wide TLS source, notes each set-up asked for and then
 * builds a real one, so a test can compare the attempts with the error text, the log lines and the
 * remembered choice. Memory, options and environment variables are shared by the process: the
 * fixture resets the memory around each test, and a recorder has to be in place before the connect
 * it watches.
 */
#include "stream/coroutine_frame.h"

#include <mutex>
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "protos/rendezvous_messages.h"
#include "servers.h"
#include "socket_client/connect.h"
#include "tls/tls_config_cache.h"
#include "tls/tls_context_source.h"
#include "verifier/no_verifier.h"
#include "websocket/open_websocket_stream.h"

namespace tov_common {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using tls::TlsType;
using transport_test::InProcessServer;
using transport_test::run_async;
using transport_test::set_option;
using Attempt = std::pair<TlsType, bool>;

// Deadline for connects that should finish by themselves; the tests about running out of time pass
// a shorter one, such as 300 ms.
constexpr std::uint64_t kTimeoutMs = 5000;

// Records every TLS set-up the connects ask for; the system TLS can be made to trust the test CA.
class RecordingTlsSource {
 public:
  // With the default, neither stack accepts the test certificate unless SSL_CERT_FILE names its
  // CA. Passing true lets the native stack verify it while the portable one still fails, which
  // makes a fallback visible.
  explicit RecordingTlsSource(bool native_trusts_test_ca = false) : state_(std::make_shared<State>()) {
    // The callbacks capture this shared pointer instead of the recorder, so a copy of them held
    // elsewhere keeps the state alive after the recorder is gone.
    auto state = state_;
    tls::TlsContextSource source;
    // The attempt is noted before the configuration is built, so a build that fails is counted
    // too.
    source.portable = [state](bool accept_invalid) {
      state->record(TlsType::PortableTls, accept_invalid);
      return tls::build_tls_client_config(accept_invalid);
    };
    source.native = [state, native_trusts_test_ca](bool accept_invalid) {
      state->record(TlsType::NativeTls, accept_invalid);
      auto context = tls::build_native_tls_config(accept_invalid);
      // The CA is added only to a context that was really built; a failed build is returned as it
      // is.
      if (context && native_trusts_test_ca) {
        (*context)->load_verify_file(transport_test::test_certificates().ca.string());
      }
      return context;
    };
    // Installed last, once both callbacks are filled in, because the source is global and takes
    // effect from here on.
    tls::set_tls_context_source(std::move(source));
  }
  // Puts an empty source in place of the callbacks. Two recorders must not overlap, since the
  // first one destroyed would also clear the source of the other.
  ~RecordingTlsSource() { tls::set_tls_context_source({}); }

  // Hands over the attempts and leaves the list empty, so each call reports just those made since
  // the previous one. The tests rely on this to look at a second connect by itself.
  std::vector<Attempt> taken() {
    std::lock_guard guard(state_->lock);
    return std::exchange(state_->attempts, {});
  }

 private:
  // Shared by the recorder and both callbacks. The lock is held for each access to the list, so a
  // connect may run on another thread than the test body.
  struct State {
    std::mutex lock;
    std::vector<Attempt> attempts;
    void record(TlsType kind, bool accept_invalid) {
      std::lock_guard guard(lock);
      attempts.emplace_back(kind, accept_invalid);
    }
  };
  std::shared_ptr<State> state_;
};

class TlsFallback : public testing::Test {
 protected:
  void SetUp() override {
    // Remembered choices outlive a test, and a leftover entry would change which stack is tried
    // first. The variable is dropped for the same reason: a test that points it at the test CA
    // leaves it set.
    tls::reset_tls_cache();
    ::unsetenv("SSL_CERT_FILE");
  }
  void TearDown() override { tls::reset_tls_cache(); }

  transport_test::TestEnvironment environment_;
  transport_test::LogCapture logs_;
};

// ---- HTTPS proxy ----

class HttpsProxy : public TlsFallback {
 protected:
  void SetUp() override {
    TlsFallback::SetUp();
    set_option("proxy-url", url_);
  }

  // Connects to the rendezvous double through the proxy, sends a probe and waits for its answer.
  // The result is empty on success and an error text otherwise, so one comparison covers connect,
  // tunnel and reply. The round trip shows that data crosses the TLS session both ways, which a
  // successful connect alone would not.
  std::string connect() {
    return run_async([this]() -> asio::awaitable<std::string> {
      auto connected = co_await socket_client::connect_via_proxy(target_, std::nullopt, kTimeoutMs);
      if (!connected) co_return connected.error().text;
      protos::RendezvousEnvelope probe;
      probe.set_member(protos::kNatProbeMember, protos::make_nat_probe(1));
      if (auto error = co_await connected->stream.send(probe)) co_return error->text;
      auto answer = co_await connected->stream.recv_timeout(kTimeoutMs);
      // A timeout and an answer holding another member both end up as "no answer".
      co_return answer && answer->member_field() == protos::kNatProbeAnswerMember ? "" : "no answer";
    }());
  }

  // The order of these members matters: they are built from top to bottom, and each address or
  // proxy needs the port of a server declared above it. TLS ends at proxy_, which hands the plain
  // bytes to backend_, and that one reaches target_.
  InProcessServer rendezvous_{transport_test::rendezvous_double()};
  std::string target_ = "127.0.0.1:" + std::to_string(rendezvous_.port());
  transport_test::TinyproxyServer backend_;
  transport_test::StunnelServer proxy_{backend_.port()};
  std::string url_ = "https://localhost:" + std::to_string(proxy_.port());
};

// Only the native stack knows the test CA. The portable attempt fails and accounts for the single
// warning, the native one succeeds and is remembered, and the second connect goes straight to it.
TEST_F(HttpsProxy, SystemTlsAfterPortableFailsWithOptionOff) {
  RecordingTlsSource source(true);
  EXPECT_EQ(connect(), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}, {TlsType::NativeTls, false}}));
  EXPECT_EQ(tls::remembered_tls_type(url_), TlsType::NativeTls);
  EXPECT_EQ(logs_.lines_at("warning").size(), 1u);

  EXPECT_EQ(connect(), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::NativeTls, false}}));
}

TEST_F(HttpsProxy, AcceptsAnyCertificateOnlyWithTheOption) {
  RecordingTlsSource source;
  const std::string refused = connect();
  // The text speaks of the native stack because the error returned is that of the last attempt.
  EXPECT_TRUE(refused.starts_with("The native tls error: ")) << refused;
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}, {TlsType::NativeTls, false}}));
  // Failing on both stacks leaves no entry, so the next connect starts from the beginning again.
  EXPECT_FALSE(tls::remembered_tls_type(url_));

  set_option("allow-insecure-tls-fallback", "Y");
  EXPECT_EQ(connect(), "");
  // With the option on, the retry keeps the stack and drops verification. It succeeds, so the
  // native stack is not reached.
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}, {TlsType::PortableTls, true}}));
  EXPECT_EQ(tls::remembered_tls_type(url_), TlsType::PortableTls);
  EXPECT_EQ(tls::remembered_accept_invalid(url_), true);
  // The remembered pair is used as it stands: one attempt, with no verified one before it.
  EXPECT_EQ(connect(), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, true}}));

  // the option switched off again: nothing accepts an invalid certificate any more
  set_option("allow-insecure-tls-fallback", "");
  // The entry still names the portable stack, but verification is back on, so the one attempt
  // fails. Native does not follow, because a remembered stack is not swapped for another.
  EXPECT_NE(connect(), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}}));
}

// The native stack would succeed here, as it trusts the test CA, so the failure shows that a
// remembered stack gets one attempt and no fallback. It is logged as an error, not as the warning
// that goes with a fallback.
TEST_F(HttpsProxy, RememberedPortableFailsWithoutFallback) {
  RecordingTlsSource source(true);
  tls::remember_tls_choice(url_, TlsType::PortableTls, false);
  EXPECT_NE(connect(), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}}));
  EXPECT_EQ(logs_.lines_at("error").size(), 1u);
  EXPECT_TRUE(logs_.lines_at("warning").empty());
}

// The variable points the portable stack at the test CA, so the first attempt passes verification
// and no fallback is needed. It has to be set inside the test, since SetUp clears it.
TEST_F(HttpsProxy, VerifiedWhenTheRootIsTrusted) {
  RecordingTlsSource source;
  ::setenv("SSL_CERT_FILE", transport_test::test_certificates().ca.c_str(), 1);
  EXPECT_EQ(connect(), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}}));
  EXPECT_EQ(tls::remembered_accept_invalid(url_), false);
}

// The option would allow more attempts, yet the connect ends after the first once its 300 ms are
// used up. Going on to the other set-ups would stretch the wait beyond what the caller asked for.
TEST_F(TlsFallback, HttpsProxyTimeOutEndsAtOnce) {
  set_option("allow-insecure-tls-fallback", "Y");
  InProcessServer silent(transport_test::fake_http_proxy({}));
  set_option("proxy-url", "https://127.0.0.1:" + std::to_string(silent.port()));
  RecordingTlsSource source;
  const std::string error = run_async([&]() -> asio::awaitable<std::string> {
    const std::string target = "127.0.0.1:9";
    auto connected = co_await socket_client::connect_via_proxy(target, std::nullopt, 300);
    co_return connected ? "" : connected.error().text;
  }());
  EXPECT_EQ(error, "deadline has elapsed");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}}));
  EXPECT_TRUE(logs_.lines_at("warning").empty());
}

// Plain can be stored for an https URL, but the proxy connect will not run without TLS and answers
// with this fixed text.
TEST_F(TlsFallback, HttpsProxyRememberedPlainIsRefused) {
  InProcessServer silent(transport_test::fake_http_proxy({}));
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port());
  set_option("proxy-url", url);
  tls::remember_tls_choice(url, TlsType::Plain, false);
  const std::string error = run_async([&]() -> asio::awaitable<std::string> {
    const std::string target = "127.0.0.1:9";
    auto connected = co_await socket_client::connect_via_proxy(target, std::nullopt, 1000);
    co_return connected ? "" : connected.error().text;
  }());
  EXPECT_EQ(error, "Unreachable, TlsType::Plain in HTTPS proxy");
}

// ---- WebSocket ----

std::string open(const std::string& url, std::uint64_t timeout_ms = kTimeoutMs) {
  // The captures live in the lambda object, not in the coroutine. That is enough here because the
  // temporary lasts until run_async has returned the result.
  return run_async([url, timeout_ms]() -> asio::awaitable<std::string> {
    // The captured url is const, so a local copy is needed for the move below.
    std::string target = url;
    auto opened = co_await websocket::open_websocket_stream(std::move(target), timeout_ms);
    co_return opened ? "" : opened.error().text;
  }());
}

TEST_F(TlsFallback, WebSocketAcceptsAnyCertificateOnlyWithTheOption) {
  transport_test::PythonWebSocketServer server(true);
  const std::string url = "wss://localhost:" + std::to_string(server.port()) + "/ws/id";
  RecordingTlsSource source;

  EXPECT_TRUE(open(url).starts_with("WebSocket error: "));
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}, {TlsType::NativeTls, false}}));
  // The warning belongs to the step from portable to native, the error to the native attempt,
  // after which nothing is left to try.
  EXPECT_EQ(logs_.lines_at("warning").size(), 1u);
  ASSERT_EQ(logs_.lines_at("error").size(), 1u);
  EXPECT_TRUE(logs_.lines_at("error")[0].starts_with("WebSocket connection failed with tls_type NativeTls: " + url + ", "));
  EXPECT_FALSE(tls::remembered_tls_type(url));

  set_option("allow-insecure-tls-fallback", "Y");
  EXPECT_EQ(open(url), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}, {TlsType::PortableTls, true}}));
  EXPECT_EQ(tls::remembered_tls_type(url), TlsType::PortableTls);
  EXPECT_EQ(tls::remembered_accept_invalid(url), true);
  EXPECT_EQ(open(url), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, true}}));
}

// The first open costs two attempts; the second costs one, because the native choice was stored
// under this host and port.
TEST_F(TlsFallback, WebSocketVerifiedAndNativeRemembered) {
  transport_test::PythonWebSocketServer server(true);
  const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";
  RecordingTlsSource source(true);
  EXPECT_EQ(open(url), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false}, {TlsType::NativeTls, false}}));
  EXPECT_EQ(tls::remembered_tls_type(url), TlsType::NativeTls);
  EXPECT_EQ(open(url), "");
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::NativeTls, false}}));
}

// The port refuses the TCP connection, so TLS is not the cause, yet the open still goes through
// the four combinations. Each step to the next one gives a warning and the last failure gives the
// error, hence 3 and 1.
TEST_F(TlsFallback, WebSocketRefusedTriesEveryStack) {
  const transport_test::RefusingPort refusing;
  const std::string url = "wss://127.0.0.1:" + std::to_string(refusing.port()) + "/ws/id";
  RecordingTlsSource source;
  set_option("allow-insecure-tls-fallback", "Y");
  EXPECT_TRUE(open(url).starts_with("WebSocket error: "));
  EXPECT_EQ(source.taken(), (std::vector<Attempt>{{TlsType::PortableTls, false},
                                                  {TlsType::PortableTls, true},
                                                  {TlsType::NativeTls, false},
                                                  {TlsType::NativeTls, true}}));
  EXPECT_EQ(logs_.lines_at("warning").size(), 3u);
  EXPECT_EQ(logs_.lines_at("error").size(), 1u);

  logs_.clear();
  set_option("allow-insecure-tls-fallback", "N");
  EXPECT_TRUE(open(url).starts_with("WebSocket error: "));
  // Without the option the two unverified set-ups drop out, leaving two attempts and one step
  // between them. The failures above stored nothing, or a single attempt would be made here.
  EXPECT_EQ(source.taken().size(), 2u);
  EXPECT_EQ(logs_.lines_at("warning").size(), 1u);
}

TEST_F(TlsFallback, WebSocketTimeOutEndsAtOnce) {
  InProcessServer silent(transport_test::fake_http_proxy({}));
  set_option("allow-insecure-tls-fallback", "Y");
  RecordingTlsSource source;
  for (const char* scheme : {"ws", "wss"}) {
    const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(silent.port()) + "/";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(open(url, 300), "deadline has elapsed") << scheme;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
  EXPECT_FALSE(tls::remembered_tls_type("wss://127.0.0.1:" + std::to_string(silent.port())));
  // The ws round asks for no TLS set-up and the wss round for one, so both together leave a single
  // attempt even with the option on.
  EXPECT_EQ(source.taken().size(), 1u);
  EXPECT_TRUE(logs_.lines().empty());
}

// Answers the upgrade request with a plain HTTP status.
InProcessServer::Handler http_status(http::status status) {
  return [status](tcp::socket socket) -> asio::awaitable<void> {
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code code;
    // Errors go to code instead of being thrown, so a client that leaves early simply ends the
    // handler.
    co_await http::async_read(socket, buffer, request, asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return;
    // Beast writes HTTP/1.1 as 11.
    http::response<http::string_body> response(status, 11);
    response.set(http::field::location, "https://elsewhere/");
    response.prepare_payload();
    co_await http::async_write(socket, response, asio::redirect_error(asio::use_awaitable, code));
  };
}

// The redirect has a message of its own, while 404 and 500 share the general form. A ws URL has no
// other stack to move on to, so each refusal gives one error line tagged Plain and no warning.
TEST_F(TlsFallback, WebSocketUpgradeRefused) {
  struct Case {
    http::status status;
    std::string error;
  };
  const Case cases[] = {
      {http::status::moved_permanently,
       "WebSocket connection failed (HTTP error: 301 Moved Permanently). The server may not support WebSocket."},
      {http::status::not_found, "WebSocket error: HTTP error: 404 Not Found"},
      {http::status::internal_server_error, "WebSocket error: HTTP error: 500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    InProcessServer server(http_status(c.status));
    // Cleared for each case, because the count of one error is meant for this server alone.
    logs_.clear();
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/relay";
    EXPECT_EQ(open(url), c.error);
    const auto errors = logs_.lines_at("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("WebSocket connection failed with tls_type Plain: " + url + ", "));
    EXPECT_TRUE(logs_.lines_at("warning").empty());
  }
}

// Neither URL gets as far as a connection attempt, whose failure would have left an error line in
// the log.
TEST_F(TlsFallback, WebSocketUrlWithoutHost) {
  EXPECT_EQ(open("ws:///ws/id"), "URL error: no host name in the URL");
  EXPECT_TRUE(open("http://example/").starts_with("URL error: "));
  EXPECT_TRUE(logs_.lines().empty());
}

// The wss entry has the same host and port as the ws URL and therefore the same key. It must not
// pull the plain connection into TLS: the open succeeds and no set-up is asked for.
TEST_F(TlsFallback, WebSocketStartValuesFromTheMemory) {
  transport_test::PythonWebSocketServer server(false);
  const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
  tls::remember_tls_choice("wss://127.0.0.1:" + std::to_string(server.port()), TlsType::NativeTls, true);
  RecordingTlsSource source;
  EXPECT_EQ(open(url), "");
  EXPECT_TRUE(source.taken().empty());
}

// ---- memory and configurations ----

TEST_F(TlsFallback, MemoryKeys) {
  struct Case {
    const char* url;
    const char* key;
  };
  const Case cases[] = {
      {"wss://relay-a/ws/relay", "relay-a"},
      {"wss://a@b@relay-a:8443/x?y", "relay-a:8443"},
      {"relay-a:8443/path", "relay-a:8443"},
      {"wss://relay-a?x=1", "relay-a"},
      {"https://[2001:db8::1]:443", "[2001:db8::1]:443"},
  };
  for (const Case& c : cases) EXPECT_EQ(tls::tls_cache_key(c.url), c.key) << c.url;
}

TEST_F(TlsFallback, MemoryRecordsTlsUrlsOnly) {
  set_option("allow-insecure-tls-fallback", "Y");
  tls::remember_tls_choice("wss://relay-a/ws/relay", TlsType::PortableTls, false);
  // A different path on the same host finds the entry, as the key holds no path.
  EXPECT_EQ(tls::remembered_tls_type("wss://relay-a/ws/id"), TlsType::PortableTls);
  EXPECT_EQ(tls::remembered_accept_invalid("wss://relay-a/ws/id"), false);
  // Keys are compared as written: other letter case, or a port spelled out as :443, makes a
  // different entry.
  EXPECT_FALSE(tls::remembered_tls_type("wss://Relay-A/ws/id"));
  EXPECT_FALSE(tls::remembered_tls_type("wss://relay-a:443/ws/id"));

  // For ws and http the answer is Plain without acceptance of invalid certificates, whatever was
  // passed in, and the wss URL of the same host stays unknown.
  for (const char* plain : {"ws://relay-b/ws/id", "http://relay-b"}) {
    tls::remember_tls_choice(plain, TlsType::NativeTls, true);
    EXPECT_EQ(tls::remembered_tls_type(plain), TlsType::Plain);
    EXPECT_EQ(tls::remembered_accept_invalid(plain), false);
  }
  EXPECT_FALSE(tls::remembered_tls_type("wss://relay-b"));
  tls::remember_tls_choice("https://relay-c", TlsType::NativeTls, true);
  EXPECT_EQ(tls::remembered_accept_invalid("https://relay-c"), true);
  // An empty answer means undecided: a connect then verifies first and may retry without.
  EXPECT_EQ(tls::remembered_accept_invalid("https://relay-d"), std::nullopt);

  // Of the values tried here only a capital Y turns the option on. While it is off the answer is
  // false, both for relay-c, which was stored as true, and for relay-d, which is unknown.
  for (const char* off : {"", "N", "y"}) {
    set_option("allow-insecure-tls-fallback", off);
    EXPECT_EQ(tls::remembered_accept_invalid("https://relay-c"), false) << off;
    EXPECT_EQ(tls::remembered_accept_invalid("https://relay-d"), false) << off;
  }
  set_option("allow-insecure-tls-fallback", "Y");
  // The option is on again at this point, so the empty answer below can only come from the cleared
  // memory.
  tls::reset_tls_cache();
  EXPECT_FALSE(tls::remembered_tls_type("https://relay-c"));
  EXPECT_EQ(tls::remembered_accept_invalid("https://relay-c"), std::nullopt);
}

TEST_F(TlsFallback, ClientConfigurations) {
  ::setenv("SSL_CERT_FILE", "/nonexistent/roots.pem", 1);
  EXPECT_TRUE(tls::build_tls_client_config(true));
  EXPECT_TRUE(logs_.lines().empty()) << "the accept-all set-up never loads the system roots";
  // Roots that cannot be loaded cost a warning, not the configuration. This build has to follow
  // the accept-all one, whose check needs the log to be still empty.
  EXPECT_TRUE(tls::build_tls_client_config(false));
  const auto warnings = logs_.lines_at("warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("native root CA certificate loading errors: ["));
  EXPECT_TRUE(tls::build_native_tls_config(false));
  EXPECT_EQ(verifier::NoVerifier::debug_name(), "NoVerifier");
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace tov_common
