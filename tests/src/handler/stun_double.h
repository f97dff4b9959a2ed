#pragma once
// STUN servers for the tests: coturn's turnserver, and an in-process double on [::1].
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace handler_test {

// turnserver as a STUN-only server on [::1] and 127.0.0.1, killed when the object goes.
class Turnserver {
 public:
  explicit Turnserver(const std::filesystem::path& directory);
  ~Turnserver();
  Turnserver(const Turnserver&) = delete;
  Turnserver& operator=(const Turnserver&) = delete;

  // "[::1]:port"
  std::string ipv6_address() const { return "[::1]:" + std::to_string(port_); }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool ready_ = false;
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
