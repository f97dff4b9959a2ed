/*
 * Echoes TCP bytes on loopback and provides the client side too: a round trip, a connection probe,
 * a port finder and repeatable test bytes. The server has one accepting thread and one thread per
 * connection. Descriptors and threads are collected under a mutex and kept until the destructor,
 * which closes the connections only after their threads have ended.
 */
#include "support/echo_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <stdexcept>

namespace norvane_test {

sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

namespace {

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends back what it reads until the peer ends its side, then ends its own, so the client sees the
// end after the last echoed byte. The descriptor stays open for the destructor to close.
void echo(int fd) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    for (ssize_t sent = 0; sent < n;) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
      // end the process.
      const ssize_t m = ::send(fd, buffer + sent, n - sent, MSG_NOSIGNAL);
      if (m <= 0) return;
      sent += m;
    }
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace

EchoServer::EchoServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopbackAddress(0);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("echo server: cannot listen");
  }
  // Port 0 was bound, so this is the port the system chose.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

EchoServer::~EchoServer() {
  // Set before the listener is shut down: the failing accept checks it, and would otherwise try
  // again.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  // The accepting thread has been joined, so both lists are final and need no lock. The shutdown
  // above wakes echoes blocked in recv.
  for (std::thread& t : echoes_) t.join();
  for (int fd : connections_) ::close(fd);
}

void EchoServer::acceptLoop() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    connections_.push_back(fd);
    echoes_.emplace_back([fd] { echo(fd); });
  }
}

// Binds to port 0 to learn a port the system finds free, then closes the socket, so the port is
// not reserved for the caller.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopbackAddress(0);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string echoThrough(int port, const std::string& bytes, int timeoutMs) {
  const int fd = connectTo(port);
  if (fd < 0) return "error: connection refused";
  // Sending runs on its own thread: with large data, both ends could otherwise block on full
  // buffers while nobody reads the echo.
  std::thread writer([fd, &bytes] {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
  });
  std::string read;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[16384];
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // Polls for at most 100 ms at a time so that the deadline is checked even when nothing
    // arrives.
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ended = true;
      break;
    }
    read.append(buffer, static_cast<size_t>(n));
  }
  ::shutdown(fd, SHUT_RDWR);
  // The shutdown above makes a blocked send fail, so this join ends even after a time-out.
  writer.join();
  ::close(fd);
  if (!ended) return "error: no end within the time-out after " + std::to_string(read.size()) + " bytes";
  return read;
}

bool acceptsConnections(int port) {
  const int fd = connectTo(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The same seed gives the same bytes on every platform, as the standard fixes the output of
// std::mt19937.
std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

}  // namespace norvane_test
