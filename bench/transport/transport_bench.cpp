// Encrypted framed streams over loopback TCP beside raw loopback TCP making the same calls (one
// payload per call, a batch handed over at once, reads into a buffer of the same size), and the
// raw secret boxes of the same payloads. Every iteration times one batch of each of the three in
// turn, so that a busy moment of the machine falls on all of them alike; the ratios of the summed
// times are printed after the runs.
#include "stream/coroutine_frame.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "bytes_codec/bytes_codec.h"
#include "bytes_codec/framed_connection.h"
#include "stream/frame_cipher.h"
#include "stream/transport_stream.h"
#include "tcp/tunnel_stream.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using tov_common::stream::FrameCipher;
using tov_common::stream::Payload;
using tov_common::stream::TransportStream;

constexpr std::size_t kPayloadsPerIteration = 64;
constexpr std::array<std::uint8_t, tov_common::stream::kCipherKeySize> kKey{};

// Accepts connections on loopback and serves each with its own task, on a thread of its own.
class LoopbackServer {
 public:
  using Serve = std::function<asio::awaitable<void>(tcp::socket)>;

  explicit LoopbackServer(Serve serve)
      : serve_(std::move(serve)), acceptor_(context_, {asio::ip::make_address("127.0.0.1"), 0}) {
    asio::co_spawn(context_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { context_.run(); });
  }
  ~LoopbackServer() {
    context_.stop();
    thread_.join();
  }

  // A client socket connected to this server, on the caller's runtime.
  tcp::socket connect(asio::io_context& context) const {
    tcp::socket socket(context);
    socket.connect(acceptor_.local_endpoint());
    socket.set_option(tcp::no_delay(true));
    return socket;
  }

 private:
  asio::awaitable<void> accept_loop() {
    while (true) {
      boost::system::error_code code;
      auto socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, code));
      if (code) co_return;
      asio::co_spawn(context_, serve_(std::move(socket)), asio::detached);
    }
  }

  Serve serve_;
  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

asio::awaitable<void> discard(tcp::socket socket) {
  std::vector<std::uint8_t> buffer(1 << 20);
  boost::system::error_code code;
  while (!code) {
    co_await socket.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, code));
  }
}

// Sends the bytes again and again until the peer goes away.
asio::awaitable<void> repeat(tcp::socket socket, std::shared_ptr<const Payload> bytes) {
  boost::system::error_code code;
  while (!code) {
    co_await asio::async_write(socket, asio::buffer(*bytes), asio::redirect_error(asio::use_awaitable, code));
  }
}

LoopbackServer::Serve repeating(Payload bytes) {
  auto shared = std::make_shared<const Payload>(std::move(bytes));
  return [shared](tcp::socket socket) { return repeat(std::move(socket), shared); };
}

const LoopbackServer& discard_server() {
  static const LoopbackServer server(discard);
  return server;
}

// One iteration's payloads as raw bytes back to back.
Payload raw_batch(const Payload& plain) {
  Payload batch;
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) batch.insert(batch.end(), plain.begin(), plain.end());
  return batch;
}

// One iteration's payloads sealed from a fresh cipher and framed, as the stream sends them.
Payload sealed_batch(const Payload& plain) {
  FrameCipher cipher(kKey);
  tov_common::bytes_codec::BytesCodec codec;
  tov_common::bytes_codec::ByteBuffer wire;
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    const Payload sealed = tov_common::stream::encrypt_frame(cipher, plain);
    codec.encode(sealed, wire);
  }
  return {wire.readable().begin(), wire.readable().end()};
}

TransportStream framed_stream(tcp::socket socket) {
  const auto local = socket.local_endpoint();
  return TransportStream::tcp(tov_common::tcp::TunnelStream(std::move(socket)), local);
}

// Runs one batch's task to its end on the benchmark's own runtime; false when it failed.
bool run_batch(asio::io_context& context, asio::awaitable<bool> task) {
  auto done = asio::co_spawn(context, std::move(task), asio::use_future);
  context.restart();
  context.run();
  return done.get();
}

// Per-call sending: one payload per call on both sides, as every product caller sends.
asio::awaitable<bool> write_each(tcp::socket& socket, const Payload& plain) {
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    boost::system::error_code code;
    co_await asio::async_write(socket, asio::buffer(plain), asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return false;
  }
  co_return true;
}

asio::awaitable<bool> send_each(TransportStream& stream, const Payload& plain) {
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    if (co_await stream.write_payload(plain)) co_return false;
  }
  co_return true;
}

// Batched sending: the iteration's payloads handed over at once on both sides, which gather
// them into as few writes as they can.
asio::awaitable<bool> write_gathered(tcp::socket& socket, const Payload& plain) {
  std::array<asio::const_buffer, kPayloadsPerIteration> queued;
  queued.fill(asio::buffer(plain));
  boost::system::error_code code;
  co_await asio::async_write(socket, queued, asio::redirect_error(asio::use_awaitable, code));
  co_return !code;
}

asio::awaitable<bool> send_gathered(TransportStream& stream, const Payload& plain) {
  std::array<std::span<const std::uint8_t>, kPayloadsPerIteration> queued;
  queued.fill(plain);
  co_return !co_await stream.write_payloads(queued);
}

// Buffered receiving: the raw side reads into a buffer as large as the framed reader's, as
// many reads as the bytes of the iteration's payloads need.
asio::awaitable<bool> read_buffered(tcp::socket& socket, Payload& buffer, std::size_t total) {
  for (std::size_t got = 0; got < total;) {
    boost::system::error_code code;
    const std::size_t want = std::min(buffer.size(), total - got);
    got += co_await socket.async_read_some(asio::buffer(buffer.data(), want),
                                           asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return false;
  }
  co_return true;
}

asio::awaitable<bool> receive_each(TransportStream& stream, std::size_t size) {
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    const auto result = co_await stream.next_frame_view();
    if (!result.frame || result.frame->size() != size) co_return false;
  }
  co_return true;
}

bool seal_batch(const Payload& plain, Payload& sealed) {
  std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    nonce[0] = static_cast<std::uint8_t>(i);
    crypto_secretbox_easy(sealed.data(), plain.data(), plain.size(), nonce.data(), kKey.data());
    benchmark::DoNotOptimize(sealed.data());
  }
  return true;
}

bool open_batch(const Payload& sealed, Payload& opened) {
  const std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
  bool all = true;
  for (std::size_t i = 0; i < kPayloadsPerIteration; ++i) {
    all &= crypto_secretbox_open_easy(opened.data(), sealed.data(), sealed.size(), nonce.data(), kKey.data()) == 0;
    benchmark::DoNotOptimize(opened.data());
  }
  return all;
}

// Summed times of the three kinds, over the iterations of the last run of a benchmark.
struct Sums {
  using Clock = std::chrono::steady_clock;
  Clock::duration box{}, tcp{}, framed{};

  // Runs the step and adds its time to `into`; false when it failed.
  template <typename Step>
  static bool timed(Clock::duration& into, Step step) {
    const auto start = Clock::now();
    const bool done = step();
    into += Clock::now() - start;
    return done;
  }

  // One iteration: the secret boxes, then the raw and the framed batch, which take turns at
  // going first, since the one that follows finds the peer still busy with the first one's bytes.
  template <typename Box, typename Tcp, typename Framed>
  bool iteration(Box box_step, Tcp tcp_step, Framed framed_step) {
    if (!timed(box, box_step)) return false;
    raw_first = !raw_first;
    if (raw_first) return timed(tcp, tcp_step) && timed(framed, framed_step);
    return timed(framed, framed_step) && timed(tcp, tcp_step);
  }
  bool raw_first = false;
};
// By case and payload size, in the order printed.
std::map<std::pair<int, std::size_t>, Sums> results;
const char* const kCaseNames[] = {"per-call send", "batched send", "buffered receive"};
enum Case { kPerCallSend, kBatchedSend, kBufferedReceive };

void report(benchmark::State& state, Case kind, const Sums& sums) {
  const auto size = static_cast<std::size_t>(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadsPerIteration * size));
  const auto per_payload = [&](Sums::Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations() * kPayloadsPerIteration);
  };
  state.counters["box_us"] = per_payload(sums.box);
  state.counters["tcp_us"] = per_payload(sums.tcp);
  state.counters["framed_us"] = per_payload(sums.framed);
  results[{kind, size}] = sums;
}

// Raw loopback TCP has the same runtime and socket calls as the transport stream, without
// framing or sealing; the secret boxes are those of the same bytes.
template <Case kind>
void Sending(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Payload plain(size, 0x5a);
  Payload sealed(size + crypto_secretbox_MACBYTES);
  asio::io_context context;
  tcp::socket raw = discard_server().connect(context);
  TransportStream stream = framed_stream(discard_server().connect(context));
  stream.set_cipher(std::make_unique<FrameCipher>(kKey));
  Sums sums;
  for (auto _ : state) {
    const bool sent = sums.iteration(
        [&] { return seal_batch(plain, sealed); },
        [&] {
          return run_batch(context, kind == kPerCallSend ? write_each(raw, plain) : write_gathered(raw, plain));
        },
        [&] {
          return run_batch(context, kind == kPerCallSend ? send_each(stream, plain) : send_gathered(stream, plain));
        });
    if (!sent) state.SkipWithError("write failed");
  }
  report(state, kind, sums);
}

// Each server repeats one iteration's payloads; the framed one sends them sealed from a fresh
// cipher, so each iteration opens them with a fresh cipher whose counters match the sender's.
void Receiving(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Payload plain(size, 0x5a);
  Payload sealed(size + crypto_secretbox_MACBYTES), opened(size);
  // The framed reader's buffer: 8 KiB, grown to hold a whole frame.
  Payload buffer(std::max<std::size_t>(tov_common::bytes_codec::kFramedBufferCapacity,
                                       size + crypto_secretbox_MACBYTES + 4));
  const std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
  crypto_secretbox_easy(sealed.data(), plain.data(), plain.size(), nonce.data(), kKey.data());
  const LoopbackServer raw_server(repeating(raw_batch(plain)));
  const LoopbackServer framed_server(repeating(sealed_batch(plain)));
  asio::io_context context;
  tcp::socket raw = raw_server.connect(context);
  TransportStream stream = framed_stream(framed_server.connect(context));
  Sums sums;
  for (auto _ : state) {
    stream.set_cipher(std::make_unique<FrameCipher>(kKey));
    const bool received_all = sums.iteration(
        [&] { return open_batch(sealed, opened); },
        [&] { return run_batch(context, read_buffered(raw, buffer, kPayloadsPerIteration * size)); },
        [&] { return run_batch(context, receive_each(stream, size)); });
    if (!received_all) state.SkipWithError("read failed");
  }
  report(state, kBufferedReceive, sums);
}

BENCHMARK(Sending<kPerCallSend>)->Name("PerCallSend")->Arg(1024)->Arg(65536)->MinTime(2)->UseRealTime();
BENCHMARK(Sending<kBatchedSend>)->Name("BatchedSend")->Arg(1024)->Arg(65536)->MinTime(2)->UseRealTime();
BENCHMARK(Receiving)->Name("BufferedReceive")->Arg(1024)->Arg(65536)->MinTime(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The six lines: each case and size as framed / raw TCP and as framed / (raw TCP + the
  // secret boxes of the same bytes), whose target is 1.15.
  for (const auto& [key, sums] : results) {
    if (sums.tcp.count() == 0) continue;
    const double framed = static_cast<double>(sums.framed.count());
    const double raw = static_cast<double>(sums.tcp.count());
    const double box = static_cast<double>(sums.box.count());
    std::printf("%s %zu KiB: framed / raw TCP %.2f, framed / (raw TCP + secret box) %.2f (target 1.15)\n",
                kCaseNames[key.first], key.second / 1024, framed / raw, framed / (raw + box));
  }
  benchmark::Shutdown();
  return 0;
}
