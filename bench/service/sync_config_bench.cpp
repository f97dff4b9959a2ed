// The SyncConfig round trip over the real "_service" endpoint beside a bare framed echo over
// a Unix-domain socket, in one run; prints their ratio.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "bytes_codec/bytes_codec.h"
#include "config/paths.h"
#include "ipc/accept_loop.h"
#include "ipc/write_data.h"

namespace {

namespace asio = boost::asio;
using namespace libkestrio::ipc;

// A blocking client that writes and reads whole frames.
class FrameClient {
 public:
  // Connects in the constructor, so a constructed client is ready to send; a failed connect
  // throws.
  explicit FrameClient(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied into the zeroed address, so the path always
    // ends in a zero byte.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("cannot connect to " + path);
    }
  }
  ~FrameClient() { close(fd_); }

  void send(const std::string& payload) {
    const auto header = tov_common::bytes_codec::frame_header(payload.size()).value();
    std::string frame(reinterpret_cast<const char*>(header.bytes.data()), header.size);
    frame += payload;
    write_all(frame.data(), frame.size());
  }
  // Reads one frame. The low two bits of the first byte hold the header size minus one, and the
  // little-endian header shifted right by two is the payload size. With header bytes B1 04, B1 & 3
  // is 1, so the header has 2 bytes; the value is 0x04B1 = 1201, and 1201 >> 2 gives a payload of
  // 300 bytes. For a one-byte header the second read asks for nothing and the loop is skipped.
  std::string receive() {
    unsigned char first = 0;
    read_all(&first, 1);
    const std::size_t header_size = (first & 3) + 1;
    unsigned char rest[3] = {};
    read_all(rest, header_size - 1);
    std::uint32_t value = first;
    for (std::size_t i = 1; i < header_size; ++i) value |= std::uint32_t(rest[i - 1]) << (8 * i);
    std::string payload(value >> 2, '\0');
    read_all(payload.data(), payload.size());
    return payload;
  }

 private:
  // A stream socket may take only part of the data, so this repeats from where the last write
  // stopped.
  void write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t count = write(fd_, data, size);
      if (count <= 0) throw std::runtime_error("write failed");
      data += count;
      size -= static_cast<std::size_t>(count);
    }
  }
  // Blocks until the full size has arrived; a count of 0 means the peer closed, which throws like
  // an error does.
  void read_all(void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t count = read(fd_, bytes, size);
      if (count <= 0) throw std::runtime_error("connection closed");
      bytes += count;
      size -= static_cast<std::size_t>(count);
    }
  }
  int fd_;
};

// Owns its socket and serves one connection until a read yields no frame or a write reports an
// error. The frame read stays in scope until its write has finished.
asio::awaitable<void> echo_frames(asio::local::stream_protocol::socket socket) {
  IpcConnection connection(std::move(socket));
  for (;;) {
    auto read = co_await connection.read_frame();
    if (!read.frame) co_return;
    const auto bytes = read.frame->bytes();
    if (co_await connection.write_frame(bytes)) co_return;
  }
}

// Each connection gets its own detached coroutine, so accepting goes on while others are echoed.
// The acceptor is held by reference and must outlive this loop.
asio::awaitable<void> echo_server(asio::local::stream_protocol::acceptor& acceptor) {
  for (;;) {
    auto socket = co_await acceptor.async_accept(asio::use_awaitable);
    asio::co_spawn(acceptor.get_executor(), echo_frames(std::move(socket)), asio::detached);
  }
}

// The acceptor is declared after its io_context, so it is destroyed first, while that context
// still exists.
struct Servers {
  std::filesystem::path home;
  std::string echo_path;
  asio::io_context service_runtime{1};
  asio::io_context echo_runtime{1};
  std::optional<asio::local::stream_protocol::acceptor> echo_acceptor;
  std::thread service_thread;
  std::thread echo_thread;

  Servers() {
    // mkdtemp replaces the X's in place, hence a writable string.
    std::string pattern = "/tmp/norvane-bench-XXXXXX";
    home = mkdtemp(pattern.data());
    setenv("HOME", home.c_str(), 1);
    // The process id keeps the socket paths of simultaneous runs apart.
    tov_common::config::set_app_name("SvcBench" + std::to_string(getpid()));
    echo_path = (home / "echo.sock").string();
    echo_acceptor.emplace(echo_runtime, asio::local::stream_protocol::endpoint(echo_path));
    // Both loops are queued before the threads start, since run() returns at once when a context
    // has no work.
    asio::co_spawn(echo_runtime, echo_server(*echo_acceptor), asio::detached);
    asio::co_spawn(service_runtime, accept_loop("_service", PeerRules{}), asio::detached);
    service_thread = std::thread([this] { service_runtime.run(); });
    echo_thread = std::thread([this] { echo_runtime.run(); });
    const std::string socket = tov_common::config::ipc_socket_path("_service");
    // The service binds its socket on its own thread, so wait up to 500 x 10 ms = 5 s for the
    // file. The echo acceptor already listens once constructed and needs no wait.
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Servers() {
    // The accept loops keep run() busy, so the joins would block without these stops.
    service_runtime.stop();
    echo_runtime.stop();
    service_thread.join();
    echo_thread.join();
    std::filesystem::remove_all("/tmp/" + tov_common::config::app_name() + "-service");
    std::filesystem::remove_all(home);
  }
};

Servers* servers = nullptr;
// Both benchmarks send these same bytes, so the request costs the same on either side of the
// ratio.
const std::string kRequest = write_data(data::SyncConfig{});

void BM_SyncConfigRoundTrip(benchmark::State& state) {
  // Connecting happens before the timed loop; each iteration is one request and one reply frame.
  FrameClient client(tov_common::config::ipc_socket_path("_service"));
  for (auto _ : state) {
    client.send(kRequest);
    benchmark::DoNotOptimize(client.receive());
  }
}
BENCHMARK(BM_SyncConfigRoundTrip);

void BM_FramedEchoRoundTrip(benchmark::State& state) {
  FrameClient client(servers->echo_path);
  for (auto _ : state) {
    client.send(kRequest);
    benchmark::DoNotOptimize(client.receive());
  }
}
BENCHMARK(BM_FramedEchoRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Servers running;
  // Must be set before the benchmarks run, as the echo benchmark takes its path from here.
  servers = &running;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("SyncConfig round trip / framed echo", "BM_SyncConfigRoundTrip",
                       "BM_FramedEchoRoundTrip");
  benchmark::Shutdown();
  return 0;
}
