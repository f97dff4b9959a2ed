#pragma once
// STUN servers for the tests: coturn's turnserver, and an in-process double on [::1].
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace handler_test {

// turnserver as a STUN-only server on [::1] and 127.0.0.1, its log in the directory, killed when the
// object goes. It is ready once it answers a binding request; a port another program took meanwhile
// is given up for a fresh one.
class Turnserver {
 public:
  // Spent only when it does not start: a loaded machine may take long to start it.
  static constexpr std::chrono::seconds kStartBound{60};
  static constexpr int kAttempts = 5;

  explicit Turnserver(const std::filesystem::path& directory);
  ~Turnserver();
  Turnserver(const Turnserver&) = delete;
  Turnserver& operator=(const Turnserver&) = delete;

  // "[::1]:port"
  std::string ipv6_address() const { return "[::1]:" + std::to_string(port_); }
  bool ready() const { return failure_.empty(); }
  // Why it did not start, with its log's last lines; empty once it answers.
  const std::string& failure() const { return failure_; }

 private:
  enum class Start { answers, port_taken, ended, silent };
  // Runs it on port_ until it answers or the deadline; sets failure_ unless it answers.
  Start start(const std::filesystem::path& log, std::chrono::steady_clock::time_point deadline);
  void stop();

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string failure_;
};

// Answers binding requests on [::1] with a fixed mapped address, or never.
class StunDouble {
 public:
  explicit StunDouble(std::optional<boost::asio::ip::udp::endpoint> mapped);
  ~StunDouble();
  StunDouble(const StunDouble&) = delete;
  StunDouble& operator=(const StunDouble&) = delete;

  std::string address() const;

 private:
  void serve();

  boost::asio::io_context runtime_;
  boost::asio::ip::udp::socket socket_;
  std::optional<boost::asio::ip::udp::endpoint> mapped_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace handler_test
