#include "stream/coroutine_frame.h"

#include <sys/mount.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protos/rendezvous_messages.h"
#include "servers.h"
#include "socket_client/connect.h"
#include "support/child_process.h"
#include "tls/tls_config_cache.h"

namespace tov_common {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using transport_test::InProcessServer;
using transport_test::Login;
using transport_test::run_async;
using transport_test::set_option;

constexpr std::uint64_t kTimeoutMs = 5000;

// What one NAT probe over connect_via_proxy gave.
struct ProbeOutcome {
  std::string error;            // empty on success
  std::uint16_t local_port = 0;
  std::int32_t answered_port = -1;  // the port the server saw
};

asio::awaitable<ProbeOutcome> probe(std::string target, std::uint64_t timeout_ms = kTimeoutMs) {
  auto connected = co_await socket_client::connect_via_proxy(target, std::nullopt, timeout_ms);
  if (!connected) co_return ProbeOutcome{connected.error().text};
  ProbeOutcome outcome{"", connected->local_address.port()};
  EXPECT_EQ(connected->stream.local_addr(), connected->local_address);
  protos::RendezvousEnvelope envelope;
  envelope.set_member(protos::kNatProbeMember, protos::make_nat_probe(3));
  if (auto error = co_await connected->stream.send(envelope)) co_return ProbeOutcome{error->text};
  auto answer = co_await connected->stream.recv_timeout(kTimeoutMs);
  if (answer && answer->member_field() == protos::kNatProbeAnswerMember) {
    outcome.answered_port = answer->member()->int32(protos::nat_probe_answer_field::kPort);
  }
  co_return outcome;
}

void use_proxy(const std::string& url, const std::string& user = "", const std::string& password = "") {
  set_option("proxy-url", url);
  set_option("proxy-username", user);
  set_option("proxy-password", password);
}

class ProxyConnect : public testing::Test {
 protected:
  void SetUp() override { tls::reset_tls_cache(); }
  transport_test::TestEnvironment environment_;
  InProcessServer rendezvous_{transport_test::rendezvous_double()};
  std::string target_ = "127.0.0.1:" + std::to_string(rendezvous_.port());
};

void expect_reached(const ProbeOutcome& outcome) {
  EXPECT_EQ(outcome.error, "");
  EXPECT_NE(outcome.local_port, 0);
}

TEST_F(ProxyConnect, DirectReachesTheServer) {
  const auto outcome = run_async(probe("localhost:" + std::to_string(rendezvous_.port())));
  expect_reached(outcome);
  EXPECT_EQ(outcome.answered_port, outcome.local_port);
}

// Runs body in a child process whose /etc/hosts names dual-a.test with 127.0.0.1 first and
// 127.0.0.2 second; the child's exit status.
int with_two_address_name(const std::function<int()>& body) {
  const norvane_test::TempDir dir("norvane-transport-hosts");
  const std::string hosts = (dir.path() / "hosts").string();
  std::ofstream(hosts) << "127.0.0.1 dual-a.test\n127.0.0.2 dual-a.test\n";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(77);
    }
    ::_exit(body());
  }
  const std::optional<int> status = norvane_test::wait_exit(pid, std::chrono::seconds(30));
  if (!status) {
    norvane_test::stop_child(pid);
    return 98;
  }
  return *status < 128 ? *status : 99;  // 128 and more: a signal ended it
}

TEST(DirectConnect, FallsThroughToTheNextAddress) {
  const int status = with_two_address_name([] {
    transport_test::TestEnvironment environment;
    // The ports are held on the addresses that must refuse, so that no other test's server is there.
    const transport_test::RefusingPort first;
    InProcessServer second(transport_test::rendezvous_double(), "127.0.0.2", first.port());
    const auto port = std::to_string(second.port());
    const auto reached = run_async(probe("dual-a.test:" + port));
    if (!reached.error.empty() || reached.answered_port != reached.local_port) return 1;
    const transport_test::RefusingPort neither_first;
    const transport_test::RefusingPort neither_second("127.0.0.2", neither_first.port());
    InProcessServer other(transport_test::rendezvous_double(), "127.0.0.3", neither_first.port());
    const auto unreachable = run_async(probe("dual-a.test:" + std::to_string(other.port())));
    if (unreachable.error != "Failed to connect to dual-a.test:" + std::to_string(other.port())) return 2;
    return 0;
  });
  if (status == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(status, 0);
}

TEST_F(ProxyConnect, DirectFailures) {
  const transport_test::RefusingPort refusing;
  const std::string nobody = "127.0.0.1:" + std::to_string(refusing.port());
  EXPECT_EQ(run_async(probe(nobody)).error, "Failed to connect to " + nobody);
  const auto unknown = run_async(probe("no-such-host.invalid:80")).error;
  EXPECT_FALSE(unknown.empty());
  EXPECT_FALSE(unknown.starts_with("Failed to connect")) << unknown;
  EXPECT_FALSE(run_async(probe("127.0.0.1")).error.empty());
}

TEST_F(ProxyConnect, ThroughSocks5) {
  transport_test::MicrosocksServer open_proxy;
  const std::string port = std::to_string(open_proxy.port());
  for (const std::string& url : {"socks5://127.0.0.1:" + port, "127.0.0.1:" + port}) {
    use_proxy(url);
    const auto outcome = run_async(probe(target_));
    expect_reached(outcome);
    EXPECT_NE(outcome.answered_port, outcome.local_port) << "the proxy's own port reaches the server";
    EXPECT_GT(outcome.answered_port, 0);
  }
  use_proxy("socks5://127.0.0.1:" + port);
  expect_reached(run_async(probe("localhost:" + std::to_string(rendezvous_.port()))));
}

TEST_F(ProxyConnect, ThroughSocks5WithLogin) {
  transport_test::MicrosocksServer proxy(Login{"norvane", "s3cret"});
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  use_proxy("socks5://" + address, "norvane", "s3cret");
  expect_reached(run_async(probe(target_)));
  use_proxy("socks5://norvane:s3cret@" + address);
  expect_reached(run_async(probe(target_)));
  use_proxy("socks5://norvane:s3cret@" + address, "norvane", "");  // the URL's login stays
  expect_reached(run_async(probe(target_)));

  use_proxy("socks5://" + address, "norvane", "wrong");
  EXPECT_TRUE(run_async(probe(target_)).error.starts_with("SOCKS5 error")) << run_async(probe(target_)).error;
  use_proxy("socks5://" + address);
  EXPECT_EQ(run_async(probe(target_)).error, "SOCKS5 error: no acceptable auth methods");
  use_proxy("socks5://" + address, std::string(256, 'u'), "s3cret");
  EXPECT_EQ(run_async(probe(target_)).error,
            "SOCKS5 error: user name and password must each be 1 to 255 bytes long");
}

TEST_F(ProxyConnect, ThroughHttpProxy) {
  transport_test::TinyproxyServer proxy;
  use_proxy("http://127.0.0.1:" + std::to_string(proxy.port()));
  const auto outcome = run_async(probe(target_));
  expect_reached(outcome);
  EXPECT_GT(outcome.answered_port, 0);
}

TEST_F(ProxyConnect, ThroughHttpProxyWithLogin) {
  transport_test::TinyproxyServer proxy(Login{"norvane", "s3cret"});
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  use_proxy("http://" + address, "norvane", "s3cret");
  expect_reached(run_async(probe(target_)));
  use_proxy("http://norvane:s3cret@" + address);
  expect_reached(run_async(probe(target_)));
  // tinyproxy asks for a login with 407 and refuses a wrong one with 401
  use_proxy("http://" + address);
  EXPECT_EQ(run_async(probe(target_)).error, "The HTTP code is not equal 200: 407");
  use_proxy("http://" + address, "norvane", "wrong");
  EXPECT_EQ(run_async(probe(target_)).error, "The HTTP code is not equal 200: 401");
}

TEST_F(ProxyConnect, ThroughHttpsProxy) {
  transport_test::TinyproxyServer backend;
  transport_test::StunnelServer proxy(backend.port());
  ::setenv("SSL_CERT_FILE", transport_test::test_certificates().ca.c_str(), 1);
  const std::string url = "https://localhost:" + std::to_string(proxy.port());
  use_proxy(url);
  expect_reached(run_async(probe(target_)));
  EXPECT_EQ(tls::remembered_tls_type(url), tls::TlsType::PortableTls);
  expect_reached(run_async(probe(target_)));
  ::unsetenv("SSL_CERT_FILE");
}

TEST_F(ProxyConnect, ThroughHttpsProxyWithLogin) {
  transport_test::TinyproxyServer backend(Login{"norvane", "s3cret"});
  transport_test::StunnelServer proxy(backend.port());
  ::setenv("SSL_CERT_FILE", transport_test::test_certificates().ca.c_str(), 1);
  const std::string address = "localhost:" + std::to_string(proxy.port());
  use_proxy("https://" + address, "norvane", "s3cret");
  expect_reached(run_async(probe(target_)));
  use_proxy("https://norvane:s3cret@" + address);
  expect_reached(run_async(probe(target_)));
  use_proxy("https://" + address);
  EXPECT_EQ(run_async(probe(target_)).error, "The HTTP code is not equal 200: 407");
  ::unsetenv("SSL_CERT_FILE");
}

TEST_F(ProxyConnect, UnreachableProxyIsNotBypassed) {
  const transport_test::RefusingPort refusing;
  use_proxy("http://127.0.0.1:" + std::to_string(refusing.port()));
  EXPECT_EQ(run_async(probe(target_)).error, "Connection refused");
  use_proxy("");
  EXPECT_EQ(run_async(probe(target_)).error, "The url is error: socks5://");
}

TEST_F(ProxyConnect, SilentProxyRunsIntoTheDeadline) {
  for (const bool socks : {false, true}) {
    InProcessServer silent(transport_test::fake_http_proxy({}));
    use_proxy(std::string(socks ? "socks5" : "http") + "://127.0.0.1:" + std::to_string(silent.port()));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_async(probe(target_, 300)).error, "deadline has elapsed");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
  }
}

TEST_F(ProxyConnect, TargetMustBeAnAddress) {
  transport_test::TinyproxyServer proxy;
  use_proxy("http://127.0.0.1:" + std::to_string(proxy.port()));
  for (const char* target : {"127.0.0.1", "relay-a:70000", "relay-a:port"}) {
    EXPECT_TRUE(run_async(probe(target)).error.starts_with("Target parse error: ")) << target;
  }
}

std::string header_of_length(std::size_t total) {
  std::string head = "HTTP/1.1 200 OK\r\nX-Fill: ";
  const std::size_t fill = total - head.size() - 4;
  return head + std::string(fill, 'a') + "\r\n\r\n";
}

std::string header_with_fields(int count) {
  std::string header = "HTTP/1.1 200 Connection established\r\n";
  for (int i = 0; i < count; ++i) header += "X-Field-" + std::to_string(i) + ": v\r\n";
  return header + "\r\n";
}

TEST_F(ProxyConnect, ProxyAnswersThatRealProxiesCannotGive) {
  struct Case {
    const char* name;
    transport_test::FakeProxyScript script;
    std::string error;
  };
  const Case cases[] = {
      {"sixteen fields", {header_with_fields(16), true}, ""},
      {"seventeen fields", {header_with_fields(17), true}, "HTTP parse error: too many headers"},
      {"4096 bytes", {header_of_length(4096), true}, ""},
      {"4097 bytes", {header_of_length(4097), true},
       "The maximum response header length is exceeded: 4097"},
      // the long field line alone takes the text past the limit, before the blank line
      {"5000 bytes", {header_of_length(5000), true},
       "The maximum response header length is exceeded: 4998"},
      {"407", {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"},
       "The HTTP code is not equal 200: 407"},
      {"HTTP/1.0", {"HTTP/1.0 200 OK\r\n\r\n", true}, ""},
      {"no status", {"\r\n\r\n", false}, "No HTTP code was found in the response"},
      {"garbage", {"SSH-2.0-x\r\n\r\n", false}, "HTTP parse error: invalid HTTP version"},
      {"closed", {"", false, true}, "The end of file is reached"},
      {"not utf-8", {"HTTP/1.1 200 \xff\r\n\r\n", false}, "IO Error: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    InProcessServer fake(transport_test::fake_http_proxy(c.script));
    use_proxy("http://127.0.0.1:" + std::to_string(fake.port()));
    const auto outcome = run_async(probe(target_));
    EXPECT_EQ(outcome.error, c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(outcome.answered_port, outcome.local_port) << c.name;
    }
  }
}

TEST_F(ProxyConnect, ConnectRequestText) {
  auto log = std::make_shared<transport_test::RequestLog>();
  InProcessServer fake(transport_test::fake_http_proxy({"HTTP/1.1 200 OK\r\n\r\n", true}, log));
  const std::string proxy = "http://127.0.0.1:" + std::to_string(fake.port());
  use_proxy(proxy);
  run_async(probe(target_));
  use_proxy(proxy, "u", "p");
  run_async(probe("[::1]:4000", 1000));
  run_async(probe("relay-a.test:4000", 1000));
  const auto requests = log->taken();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "CONNECT " + target_ + " HTTP/1.1\r\nHost: " + target_ + "\r\n\r\n");
  EXPECT_EQ(requests[1],
            "CONNECT [::1]:4000 HTTP/1.1\r\nHost: [::1]:4000\r\nProxy-Authorization: Basic dTpw\r\n\r\n");
  EXPECT_TRUE(requests[2].starts_with("CONNECT relay-a.test:4000 HTTP/1.1\r\n"));
}

TEST_F(ProxyConnect, TunnelBytesBehindTheAnswerComeFirst) {
  protos::Message answer(protos::nat_probe_answer_schema());
  answer.set_int32(protos::nat_probe_answer_field::kPort, 4242);
  protos::RendezvousEnvelope envelope;
  envelope.set_member(protos::kNatProbeAnswerMember, std::move(answer));
  const auto payload = protos::write_rendezvous_envelope(envelope).value();
  std::string response = "HTTP/1.1 200 OK\r\n\r\n";
  response += static_cast<char>(payload.size() << 2);
  response.append(payload.begin(), payload.end());
  InProcessServer fake(transport_test::fake_http_proxy({response}));
  use_proxy("http://127.0.0.1:" + std::to_string(fake.port()));
  const auto received = run_async([&]() -> asio::awaitable<std::int32_t> {
    auto connected = co_await socket_client::connect_via_proxy(target_, std::nullopt, kTimeoutMs);
    if (!connected) co_return -1;
    auto first = co_await connected->stream.recv_timeout(1000);
    if (!first || first->member_field() != protos::kNatProbeAnswerMember) co_return -2;
    co_return first->member()->int32(protos::nat_probe_answer_field::kPort);
  }());
  EXPECT_EQ(received, 4242);
}

TEST_F(ProxyConnect, SameLocalAddressTwice) {
  InProcessServer other(transport_test::rendezvous_double());
  const std::string other_target = "127.0.0.1:" + std::to_string(other.port());
  const auto both = run_async([&]() -> asio::awaitable<bool> {
    auto first = co_await socket_client::connect_via_proxy(target_, std::nullopt, kTimeoutMs);
    if (!first) co_return false;
    auto second = co_await socket_client::connect_via_proxy(other_target, first->local_address, kTimeoutMs);
    co_return second && second->local_address == first->local_address;
  }());
  EXPECT_TRUE(both);
}

TEST_F(ProxyConnect, RendezvousServerWithoutWebSocketUsesTcp) {
  const auto reached = run_async([&]() -> asio::awaitable<bool> {
    auto stream = co_await socket_client::connect_rendezvous_server(target_, kTimeoutMs);
    co_return stream && !stream->is_websocket() && stream->write_timeout_ms() == 0;
  }());
  EXPECT_TRUE(reached);
}

}  // namespace
}  // namespace tov_common
