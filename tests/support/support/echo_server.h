#pragma once
// A TCP echo server on 127.0.0.1 for tests, and a client that sends bytes through a port and reads them back.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvane_test {

class EchoServer {
 public:
  EchoServer();  // listens on a free port
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;
  int port() const { return port_; }

 private:
  void acceptLoop();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> echoes_;
};

// 127.0.0.1 at the port.
sockaddr_in loopbackAddress(int port);

// A port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

// Sends the bytes to 127.0.0.1:port while reading, half-closes, reads until the end; the bytes read,
// or an error text starting with "error:" (connect refused, or no end within the time-out).
std::string echoThrough(int port, const std::string& bytes, int timeoutMs = 10000);

// Whether a connection to 127.0.0.1:port is accepted.
bool acceptsConnections(int port);

// n pseudo-random bytes of a seed.
std::string randomBytes(size_t n, uint32_t seed);

}  // namespace norvane_test
