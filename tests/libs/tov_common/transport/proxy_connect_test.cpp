#include "stream/coroutine_frame.h"

#include <sys/mount.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "protos/rendezvous_messages.h"
#include "servers.h"
#include "socket_client/connect.h"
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
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string hosts = "/tmp/norvane-transport-hosts-" + std::to_string(::getpid());
    std::ofstream(hosts) << "127.0.0.1 dual-a.test\n127.0.0.2 dual-a.test\n";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(77);
    }
    const int status = body();
    ::unlink(hosts.c_str());
    ::_exit(status);
  }
  for (int waited = 0; waited < 600; ++waited) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return 98;
}

TEST(DirectConnect, FallsThroughToTheNextAddress) {
  const int status = with_two_address_name([] {
    transport_test::TestEnvironment environment;
    InProcessServer second(transport_test::rendezvous_double(), "127.0.0.2");
    const auto port = std::to_string(second.port());
    // nothing listens on 127.0.0.1 at that port
    const auto reached = run_async(probe("dual-a.test:" + port));
    if (!reached.error.empty() || reached.answered_port != reached.local_port) return 1;
    InProcessServer other(transport_test::rendezvous_double(), "127.0.0.3");
    const auto unreachable = run_async(probe("dual-a.test:" + std::to_string(other.port())));
    if (unreachable.error != "Failed to connect to dual-a.test:" + std::to_string(other.port())) return 2;
    return 0;
  });
  if (status == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(status, 0);
}

TEST_F(ProxyConnect, DirectFailures) {
  EXPECT_EQ(run_async(probe("127.0.0.1:" + std::to_string(transport_test::free_port()))).error,
            "Failed to connect to 127.0.0.1:" + std::to_string(transport_test::free_port("127.0.0.2")).substr(0, 0) +
                std::string());
}

}  // namespace
}  // namespace tov_common
