#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "test_env.h"

namespace transport_test {

struct Login {
  std::string user;
  std::string password;
};

// A port nobody listens on at the moment.
std::uint16_t free_port(const std::string& address = "127.0.0.1");
bool wait_for_port(const std::string& address, std::uint16_t port, std::chrono::milliseconds limit);

// A port held bound without listening: connects to it are refused, and no server of another test
// can take it while it is held.
class RefusingPort {
 public:
  explicit RefusingPort(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  std::uint16_t port() const { return socket_.local_endpoint().port(); }

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_{context_};
};

// A program started with its output in a log file; stopped (TERM, then KILL) with its owner.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }
  // Its exit status (128 + signal) once it has ended; none while it runs.
  std::optional<int> ended();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end (at most 20 s); its exit status, -1 when it did not end.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& log);

// A test CA and a server certificate for localhost, 127.0.0.1 and ::1, made by openssl.
struct TestCertificates {
  std::filesystem::path ca;
  std::filesystem::path server_certificate;
  std::filesystem::path server_key;
};
const TestCertificates& test_certificates();

// A real server program on loopback, with its own configuration directory. It is ready once it listens on
// its port; a port another program took meanwhile is given up for a fresh one. When it does not start, the
// constructor throws why, with its log's last lines.
class RealServer {
 public:
  // Spent only when it does not start: a loaded machine may take long to start it.
  static constexpr std::chrono::seconds kStartBound{40};
  static constexpr int kAttempts = 5;

  std::uint16_t port() const { return port_; }
  virtual ~RealServer() = default;

 protected:
  RealServer(const std::string& name, const std::function<std::vector<std::string>(std::uint16_t, const std::filesystem::path&)>& command,
             const std::string& address = "127.0.0.1");

 private:
  // Why the started program is not serving on port_ by the deadline; empty once it is. Sets `taken` when
  // another program holds the port.
  std::string wait_started(const std::string& address, std::chrono::steady_clock::time_point deadline, bool& taken);

  norvane_test::TempDir dir_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

struct MicrosocksServer : RealServer {
  explicit MicrosocksServer(std::optional<Login> login = std::nullopt);
};

struct TinyproxyServer : RealServer {
  explicit TinyproxyServer(std::optional<Login> login = std::nullopt);
};

// stunnel terminating TLS (the test certificate) in front of a local port.
struct StunnelServer : RealServer {
  explicit StunnelServer(std::uint16_t backend_port);
};

// python3-websockets echoing every message, over TLS with the test certificate when asked.
struct PythonWebSocketServer : RealServer {
  explicit PythonWebSocketServer(bool tls);
};

// Serves each accepted connection with a coroutine on a thread of its own.
class InProcessServer {
 public:
  using Handler = std::function<boost::asio::awaitable<void>(boost::asio::ip::tcp::socket)>;
  explicit InProcessServer(Handler handler, const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~InProcessServer();
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  Handler handler_;
  std::thread thread_;
};

// Runs op on a fresh single-threaded runtime; throws when it has not ended within limit.
template <typename T>
T run_async(boost::asio::awaitable<T> op, std::chrono::seconds limit = std::chrono::seconds(40)) {
  boost::asio::io_context context;
  auto result = boost::asio::co_spawn(context, std::move(op), boost::asio::use_future);
  context.run_for(limit);
  if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    throw std::runtime_error("the operation did not end in time");
  }
  return result.get();
}

// The rendezvous double: answers every NatProbe with a NatProbeAnswer carrying the port the
// probe came from.
boost::asio::awaitable<void> serve_rendezvous(boost::asio::ip::tcp::socket socket);
InProcessServer::Handler rendezvous_double();

// An HTTP proxy that cannot be made of real packages: reads the CONNECT request, then sends
// the scripted answer.
struct FakeProxyScript {
  std::string response;          // sent once the request header is in; none: stay silent
  bool then_rendezvous = false;  // afterwards serve the tunnel as the rendezvous double
  bool close_at_once = false;    // close after the request without answering
};
struct RequestLog {
  std::mutex lock;
  std::vector<std::string> requests;
  std::vector<std::string> taken();
};
InProcessServer::Handler fake_http_proxy(FakeProxyScript script,
                                         std::shared_ptr<RequestLog> log = std::make_shared<RequestLog>());

}  // namespace transport_test
