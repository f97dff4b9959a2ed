// A tunnel's relay against a direct loopback copy: 256 MiB sent in 1 MiB writes to a sink on 127.0.0.1 that
// reads in 1 MiB pieces, once straight to it and once through a tunnel of the stand-in peer's port-forward
// session to it, each until the sink has read the end. Target: the relay at least 0.8 times as fast.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QUuid>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qt_bench.h"
#include "support/echo_server.h"

namespace {

constexpr size_t kTotal = 256u << 20;
constexpr size_t kPiece = 1u << 20;

int listenOn(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = norvane_test::loopbackAddress(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    throw std::runtime_error("cannot listen");
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Reads every connection to its end, then closes it.
class Sink {
 public:
  Sink() : listener_(listenOn(0)), thread_([this] { serve(); }) {}
  ~Sink() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return portOf(listener_); }

 private:
  void serve() {
    std::vector<char> buffer(kPiece);
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
      }
      ::close(fd);
    }
  }
  int listener_;
  std::thread thread_;
};

// Sends kTotal bytes to the port, half-closes, and waits until the far end closes; false on a failure.
bool sendThrough(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = norvane_test::loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  static const std::vector<char> piece(kPiece, 'x');
  bool ok = true;
  for (size_t sent = 0; ok && sent < kTotal;) {
    const ssize_t n = ::send(fd, piece.data(), std::min(kPiece, kTotal - sent), MSG_NOSIGNAL);
    ok = n > 0;
    if (ok) sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char rest[64];
  while (::recv(fd, rest, sizeof rest, 0) > 0) {
  }
  ::close(fd);
  return ok;
}

Sink& sink() {
  static Sink* made = new Sink;
  return *made;
}

void BM_DirectCopy(benchmark::State& state) {
  for (auto _ : state) {
    if (!sendThrough(sink().port())) state.SkipWithError("the sink refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_DirectCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The local port of a tunnel to the sink, made once.
int tunnelPort() {
  static const int port = [] {
    engine::Engine& window = benchWindow("main");
    bridge::KestrioImpl& core = models::platformFFI(window).ffiBind();
    const QUuid session = QUuid::createUuid();
    core.sessionAddSync(session, "123456789", false, false, true, false, false, "", false, "", false, std::nullopt);
    const int local = norvane_test::freeLoopbackPort();
    bool done = false;
    engine::spawn([](bridge::KestrioImpl& c, QUuid s, int l, int remote, bool* flag) -> QCoro::Task<> {
      co_await c.sessionAddPortForward(s, l, "127.0.0.1", remote);
      *flag = true;
    }(core, session, local, sink().port(), &done));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return local;
  }();
  return port;
}

void BM_Relay(benchmark::State& state) {
  const int port = tunnelPort();
  for (auto _ : state) {
    if (!sendThrough(port)) state.SkipWithError("the tunnel refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_Relay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv, {{"direct copy over the relay (target: at least 0.8)", "BM_DirectCopy/real_time",
                                       "BM_Relay/real_time"}});
}
