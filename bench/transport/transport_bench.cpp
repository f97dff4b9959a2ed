// Encrypted framed throughput over loopback TCP beside raw loopback TCP and raw secret boxes
// on the same buffers; prints both ratios after the runs.
#include "stream/coroutine_frame.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "stream/frame_cipher.h"
#include "stream/transport_stream.h"
#include "tcp/tunnel_stream.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using tov_common::stream::Payload;

constexpr std::size_t kPayloadsPerIteration = 64;
constexpr std::array<std::uint8_t, tov_common::stream::kCipherKeySize> kKey{};

// Accepts one connection at a time on loopback and discards what arrives.
class DiscardServer {
 public:
  DiscardServer() : acceptor_(context_, {asio::ip::make_address("127.0.0.1"), 0}) {
    asio::co_spawn(context_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { context_.run(); });
  }
  ~DiscardServer() {
    context_.stop();
    thread_.join();
  }
  tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

 private:
  asio::awaitable<void> accept_loop() {
    while (true) {
      boost::system::error_code code;
      auto socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, code));
      if (code) co_return;
      asio::co_spawn(context_, discard(std::move(socket)), asio::detached);
    }
  }
  static asio::awaitable<void> discard(tcp::socket socket) {
    std::vector<std::uint8_t> buffer(1 << 20);
    boost::system::error_code code;
    while (!code) {
      co_await socket.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, code));
    }
  }

  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

DiscardServer& discard_server() {
  static DiscardServer server;
  return server;
}

tcp::socket connected_socket(asio::io_context& context) {
  tcp::socket socket(context);
  socket.connect(discard_server().endpoint());
  socket.set_option(tcp::no_delay(true));
  return socket;
}

void RawSecretbox(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Payload plain(size, 0x5a);
  Payload sealed(size + crypto_secretbox_MACBYTES);
  std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
      nonce[0] = static_cast<std::uint8_t>(i);
      crypto_secretbox_easy(sealed.data(), plain.data(), plain.size(), nonce.data(), kKey.data());
      benchmark::DoNotOptimize(sealed.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadsPerIteration * size));
}

asio::awaitable<bool> write_batch(tcp::socket& socket, const Payload& plain) {
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    boost::system::error_code code;
    co_await asio::async_write(socket, asio::buffer(plain), asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return false;
  }
  co_return true;
}

// The same runtime and socket writes as the transport stream, without framing or sealing.
void RawLoopbackTcp(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Payload plain(size, 0x5a);
  asio::io_context context;
  tcp::socket socket = connected_socket(context);
  for (auto _ : state) {
    auto sent = asio::co_spawn(context, write_batch(socket, plain), asio::use_future);
    context.restart();
    context.run();
    if (!sent.get()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadsPerIteration * size));
}

asio::awaitable<bool> send_batch(tov_common::stream::TransportStream& stream, const Payload& plain) {
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    if (co_await stream.write_payload(plain)) co_return false;
  }
  co_return true;
}

void EncryptedFramedTcp(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Payload plain(size, 0x5a);
  asio::io_context context;
  tcp::socket socket = connected_socket(context);
  const auto local = socket.local_endpoint();
  auto stream = tov_common::stream::TransportStream::tcp(tov_common::tcp::TunnelStream(std::move(socket)), local);
  stream.set_cipher(std::make_unique<tov_common::stream::FrameCipher>(kKey));
  for (auto _ : state) {
    auto sent = asio::co_spawn(context, send_batch(stream, plain), asio::use_future);
    context.restart();
    context.run();
    if (!sent.get()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadsPerIteration * size));
}

BENCHMARK(RawSecretbox)->Arg(1024)->Arg(65536);
BENCHMARK(RawLoopbackTcp)->Arg(1024)->Arg(65536);
BENCHMARK(EncryptedFramedTcp)->Arg(1024)->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string size : {"1024", "65536"}) {
    reporter.print_ratio("payload " + size + ": encrypted framed / raw secretbox",
                         "EncryptedFramedTcp/" + size, "RawSecretbox/" + size);
    reporter.print_ratio("payload " + size + ": encrypted framed / raw loopback TCP",
                         "EncryptedFramedTcp/" + size, "RawLoopbackTcp/" + size);
    const double sealed = reporter.time("EncryptedFramedTcp/" + size);
    const double tcp = reporter.time("RawLoopbackTcp/" + size);
    const double box = reporter.time("RawSecretbox/" + size);
    if (sealed > 0 && tcp > 0 && box > 0)
      std::printf("payload %s: (encrypted framed - raw loopback TCP) / raw secretbox: %.2f\n",
                  size.c_str(), (sealed - tcp) / box);
  }
  benchmark::Shutdown();
  return 0;
}
