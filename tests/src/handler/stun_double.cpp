/*
 * Provides two STUN servers for the tests, both reached over loopback. One starts the real
 * turnserver program on a free port, waits until it answers a binding request, and stops it on
 * destruction. The other is a thread that builds binding answers by hand with a mapped address
 * chosen by the test, or stays silent. The helpers in between find a port, probe a server and
 * encode the answer in network byte order.
 */
#include "stun_double.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"

extern char** environ;

namespace handler_test {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

constexpr std::uint32_t kMagicCookie = 0x2112A442;

// A UDP port free on both [::1] and 127.0.0.1 at the time of asking.
std::uint16_t free_port() {
  asio::io_context runtime;
  for (int attempt = 0; attempt < 50; ++attempt) {
    udp::socket v6(runtime, udp::endpoint(asio::ip::address_v6::loopback(), 0));
    const std::uint16_t port = v6.local_endpoint().port();
    boost::system::error_code error;
    udp::socket v4(runtime);
    v4.open(udp::v4());
    v4.bind(udp::endpoint(asio::ip::address_v4::loopback(), port), error);
    if (!error) return port;
  }
  return 0;
}

// Whether something answers a binding request on [::1]:port within the time.
bool answers(std::uint16_t port, std::chrono::milliseconds within) {
  asio::io_context runtime;
  udp::socket socket(runtime, udp::endpoint(asio::ip::address_v6::loopback(), 0));
  // A bare 20-byte STUN header: type 1 (binding request), length 0, the magic cookie, and a
  // 12-byte transaction id of 1, 2, 3 and zeros.
  std::array<std::uint8_t, 20> request{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3};
  socket.non_blocking(true);
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::array<std::uint8_t, 1500> answer;
  while (std::chrono::steady_clock::now() < deadline) {
    boost::system::error_code error;
    // Sent again in each round, because a datagram that arrives before the server listens is lost.
    socket.send_to(asio::buffer(request), udp::endpoint(asio::ip::address_v6::loopback(), port), 0,
                   error);
    std::this_thread::sleep_for(50ms);
    udp::endpoint from;
    // The socket does not block, so with nothing received this returns 0 and the loop goes on.
    if (socket.receive_from(asio::buffer(answer), from, 0, error) > 0) return true;
  }
  return false;
}

// Writes the high byte first, as STUN requires: 5555 is 0x15B3 and becomes 15 B3.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// A binding success answer with XOR-MAPPED-ADDRESS for the request's transaction.
std::vector<std::uint8_t> binding_answer(const std::uint8_t* transaction,
                                         const udp::endpoint& mapped) {
  // The mask is the cookie followed by the transaction id. An IPv4 address uses only the four
  // cookie bytes, an IPv6 address all sixteen.
  std::array<std::uint8_t, 16> mask{0x21, 0x12, 0xA4, 0x42};
  std::memcpy(mask.data() + 4, transaction, 12);
  std::vector<std::uint8_t> value{0, static_cast<std::uint8_t>(mapped.address().is_v4() ? 1 : 2)};
  // The port is masked with the upper half of the cookie: 0x15B3 ^ 0x2112 gives 0x34A1 for port
  // 5555.
  put16(value, static_cast<std::uint16_t>(mapped.port() ^ (kMagicCookie >> 16)));
  const auto add = [&](const auto& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) value.push_back(bytes[i] ^ mask[i]);
  };
  if (mapped.address().is_v4()) {
    add(mapped.address().to_v4().to_bytes());
  } else {
    add(mapped.address().to_v6().to_bytes());
  }
  std::vector<std::uint8_t> out;
  put16(out, 0x0101);
  // The length leaves out the 20-byte header but counts the attribute's own 4: an IPv6 value of 20
  // bytes gives 24, an IPv4 value of 8 gives 12. Both are multiples of four, so no padding is
  // needed.
  put16(out, static_cast<std::uint16_t>(4 + value.size()));
  out.insert(out.end(), {0x21, 0x12, 0xA4, 0x42});
  out.insert(out.end(), transaction, transaction + 12);
  put16(out, 0x0020);
  put16(out, static_cast<std::uint16_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

}  // namespace

Turnserver::Turnserver(const std::filesystem::path& directory) {
  // One deadline covers all attempts, so retrying on another port does not extend the total wait.
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  for (int attempt = 1;; ++attempt) {
    port_ = free_port();
    if (port_ == 0) {
      failure_ = "no UDP port was free on both [::1] and 127.0.0.1";
      return;
    }
    const std::filesystem::path log = directory / ("turn-" + std::to_string(attempt) + ".log");
    const Start outcome = start(log, deadline);
    if (outcome == Start::answers) return;
    // A server that found its port taken is still running, so it must be stopped before pid_ is
    // overwritten by the next attempt.
    stop();
    // Only a taken port is worth another try. Any other outcome keeps its failure text and gains
    // the end of the log.
    if (outcome == Start::port_taken && attempt < kAttempts) continue;
    failure_ += "\nits log's last lines (" + log.string() + "):\n" + norvane_test::last_lines(log);
    return;
  }
}

Turnserver::~Turnserver() { stop(); }

Turnserver::Start Turnserver::start(const std::filesystem::path& log,
                                    std::chrono::steady_clock::time_point deadline) {
  // Drops the text of an earlier attempt, so a later success leaves no failure behind.
  failure_.clear();
  const std::string port = "--listening-port=" + std::to_string(port_);
  const std::string log_file = "--log-file=" + log.string();
  const std::string pidfile = "--pidfile=" + (log.parent_path() / "turn.pid").string();
  std::vector<std::string> arguments = {"turnserver",
                                        "-n",
                                        "--stun-only",
                                        "--no-cli",
                                        "--no-tcp",
                                        "--no-tls",
                                        "--no-dtls",
                                        "--no-rfc5780",
                                        "--listening-ip=::1",
                                        "--listening-ip=127.0.0.1",
                                        port,
                                        log_file,
                                        "--simple-log",
                                        pidfile,
                                        "--no-stdout-log"};
  std::vector<char*> argv;
  // The pointers refer into the strings above, so that vector must not change until the spawn is
  // done. The list has to end with a null pointer.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "turnserver", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not report through errno. Resetting pid_
  // keeps stop() from acting on a child that was never started.
  if (spawned != 0) {
    pid_ = -1;
    failure_ = std::string("turnserver could not be run: ") + std::strerror(spawned);
    return Start::ended;
  }
  while (std::chrono::steady_clock::now() < deadline) {
    if (answers(port_, 250ms)) return Start::answers;
    // A zero wait only checks whether the child has ended. It is reaped by then and its pid may be
    // reused, so pid_ is cleared to keep stop() away from it.
    if (const std::optional<int> status = norvane_test::wait_exit(pid_, 0ms)) {
      pid_ = -1;
      failure_ = "turnserver ended with status " + std::to_string(*status) + " before it answered";
      return Start::ended;
    }
    // It retries a taken port for ever: errno 98 is EADDRINUSE.
    if (norvane_test::read_file(log).find("errno=98") != std::string::npos) {
      failure_ = "turnserver found port " + std::to_string(port_) + " taken";
      return Start::port_taken;
    }
  }
  failure_ = "turnserver did not answer on " + ipv6_address() + " within " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStartBound).count()) + " s";
  return Start::silent;
}

void Turnserver::stop() {
  // Makes a second call harmless, as after a failed start followed by the destructor.
  if (pid_ <= 0) return;
  norvane_test::stop_child(pid_);
  pid_ = -1;
}

StunDouble::StunDouble(std::optional<udp::endpoint> mapped)
    : socket_(runtime_, udp::endpoint(asio::ip::address_v6::loopback(), 0)), mapped_(mapped) {
  // Started in the body, after the socket is bound, so address() is valid at once and early
  // requests queue in the socket.
  thread_ = std::thread([this] { serve(); });
}

StunDouble::~StunDouble() {
  // The loop sees the flag within about 5 ms when idle; joining without setting it would wait for
  // good.
  stopping_ = true;
  thread_.join();
}

std::string StunDouble::address() const {
  return "[::1]:" + std::to_string(socket_.local_endpoint().port());
}

void StunDouble::serve() {
  std::array<std::uint8_t, 1500> request;
  // A blocking receive would not return without traffic, and the stop flag would then go unread.
  socket_.non_blocking(true);
  while (!stopping_) {
    udp::endpoint from;
    boost::system::error_code error;
    const std::size_t size = socket_.receive_from(asio::buffer(request), from, 0, error);
    if (error == asio::error::would_block) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (error) return;
    // Anything shorter than a STUN header lacks a full transaction id, which is read from bytes 8
    // to 19 below.
    if (size < 20 || !mapped_) continue;
    socket_.send_to(asio::buffer(binding_answer(request.data() + 8, *mapped_)), from, 0, error);
  }
}

}  // namespace handler_test
