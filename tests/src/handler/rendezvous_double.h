#pragma once
// An in-process rendezvous server on two adjacent loopback ports (P and P - 1) that answers
// NAT probes with the source port it observed.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace handler_test {

struct ServerListUpdate {
  std::int32_t serial = 0;
  std::vector<std::string> servers;
};

class RendezvousDouble {
 public:
  RendezvousDouble();
  ~RendezvousDouble();
  RendezvousDouble(const RendezvousDouble&) = delete;
  RendezvousDouble& operator=(const RendezvousDouble&) = delete;

  // "127.0.0.1:P", the address of the first port.
  std::string address() const;

  // Added to the observed port in the second port's answers (0: the same port both times).
  void set_second_port_offset(int offset);
  // The second port closes this many probe connections without an answer first.
  void set_second_port_silent_probes(int count);
  void set_update(std::optional<ServerListUpdate> update);

  struct Probe {
    int server = 0;  // 0 for port P, 1 for P - 1
    std::uint16_t peer_port = 0;
    std::int32_t serial = 0;
  };
  std::vector<Probe> probes() const;

 private:
  void accept_on(boost::asio::ip::tcp::acceptor& acceptor, int server);

  boost::asio::io_context runtime_;
  boost::asio::ip::tcp::acceptor first_{runtime_};
  boost::asio::ip::tcp::acceptor second_{runtime_};
  mutable std::mutex lock_;
  int offset_ = 0;
  int silent_ = 0;
  std::optional<ServerListUpdate> update_;
  std::vector<Probe> probes_;
  std::thread thread_;
};

}  // namespace handler_test
