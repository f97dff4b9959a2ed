/*
 * Exercises framed reads and writes over Unix socket pairs, a loopback TCP connection and a
 * scripted in-memory writer. A test spawns its coroutines on a Runner and calls run(), which
 * drives them on the calling thread and reports a hang or an escaped exception. Readers append the
 * frame texts and the final outcome to a list, and the test compares that list once run() has
 * returned. The socket tests show what a peer receives, while the scripted writer shows how bytes
 * are grouped into write calls. Sockets and connections are declared after the Runner because they
 * depend on its io_context.
 */
#include "bytes_codec/framed_connection.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

namespace tov_common::bytes_codec {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using UnixSocket = asio::local::stream_protocol::socket;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Runs the real codec, so expected bytes follow its framing instead of being spelled out. An empty
// payload still gives a nonempty frame.
Bytes frame_of(const Bytes& payload) {
  ByteBuffer out;
  BytesCodec codec;
  EXPECT_FALSE(codec.encode(payload, out));
  return {out.readable().begin(), out.readable().end()};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The period of 251 does not line up with power-of-two blocks, so a lost or repeated block changes
// the content: index 250 holds 250, index 251 holds 0 and index 256 holds 5.
Bytes large_payload(std::size_t length) {
  Bytes payload(length);
  for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<std::uint8_t>(i % 251);
  return payload;
}

// Runs the spawned coroutines to completion, failing the test after ten seconds.
class Runner {
 public:
  // Accepts an awaitable or a callable that returns one. A lambda passed directly is kept by
  // co_spawn along with its captures. A lambda that the test calls itself must be a named local
  // that outlives run(), because its coroutine reaches the captures through the closure object.
  template <typename Awaitable>
  void spawn(Awaitable task) {
    // Counted up before the start and down on completion, with or without an exception, so a
    // nonzero count after run() means that a coroutine is still suspended.
    ++running_;
    asio::co_spawn(io_, std::move(task), [this](std::exception_ptr failure) {
      --running_;
      // Only the first exception is kept for run() to rethrow; later ones do not replace it.
      if (failure && !failure_) failure_ = failure;
    });
  }
  void run() {
    // Returns as soon as no work is left, so the full ten seconds pass only when something hangs.
    io_.run_for(10s);
    // A failed ASSERT leaves run() alone; the calling test still goes on to its own checks.
    ASSERT_EQ(running_, 0) << "timed out";
    if (failure_) std::rethrow_exception(failure_);
  }
  asio::io_context& io() { return io_; }

 private:
  asio::io_context io_;
  int running_ = 0;
  std::exception_ptr failure_;
};

// What a reader saw: the frames as texts, then "end" or the error text.
template <typename Stream>
asio::awaitable<void> read_until_done(FramedConnection<Stream>& connection,
                                      std::vector<std::string>& seen, bool in_place = false) {
  for (;;) {
    if (in_place) {
      FrameInPlace read = co_await connection.read_frame_in_place();
      if (read.frame) {
        // The frame is a view into the connection's buffer, so its bytes are copied here, before
        // the next read can reuse that space.
        seen.emplace_back(read.frame->begin(), read.frame->end());
        continue;
      }
      // A result with neither frame nor error means that the stream ended between two frames.
      seen.push_back(read.error ? "error: " + read.error->text : "end");
      co_return;
    }
    FrameRead read = co_await connection.read_frame();
    if (read.frame) {
      seen.emplace_back(read.frame->text());
      continue;
    }
    seen.push_back(read.error ? "error: " + read.error->text : "end");
    co_return;
  }
}

// Writes the chunks one by one with a pause between them, then closes.
asio::awaitable<void> send_chunks(UnixSocket& socket, std::vector<Bytes> chunks) {
  // The chunks are a by-value parameter because the coroutine resumes after the caller's
  // temporaries are gone. The socket is only referenced and must outlive the run.
  asio::steady_timer pause(socket.get_executor());
  for (const Bytes& chunk : chunks) {
    co_await asio::async_write(socket, asio::buffer(chunk), asio::use_awaitable);
    // Gives the reader a chance to take this chunk by itself; written back to back, the chunks
    // could arrive merged and the split cases would test nothing.
    pause.expires_after(2ms);
    co_await pause.async_wait(asio::use_awaitable);
  }
  socket.close();
}

// Cuts pieces of the given sizes and adds what is left as a last piece: ten bytes with sizes {1,
// 2} give pieces of 1, 2 and 7 bytes. The sizes must not add up to more than the wire holds, since
// the iterators are advanced unchecked.
std::vector<Bytes> cut(const Bytes& wire, std::vector<std::size_t> sizes) {
  std::vector<Bytes> chunks;
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    chunks.emplace_back(wire.begin() + at, wire.begin() + at + size);
    at += size;
  }
  if (at < wire.size()) chunks.emplace_back(wire.begin() + at, wire.end());
  return chunks;
}

// One scenario: `chunks` are sent in order and the stream is closed, after which the reader must
// have recorded exactly `expected`.
struct StreamCase {
  std::string name;
  std::vector<Bytes> chunks;
  std::vector<std::string> expected;
};

// Frame boundaries must not depend on how the bytes arrive, and an end of stream counts as an
// error only when it cuts a frame short.
TEST(FramedConnectionUnix, SplitMergedAndEndOfStream) {
  const Bytes big = large_payload(20000);
  const std::string big_text(big.begin(), big.end());
  const Bytes hello = frame_of(bytes_of("hello"));
  const Bytes two = concat({hello, frame_of(big)});
  const std::string remaining = "error: bytes remaining on stream";
  // The frame of "hello" takes 6 bytes, so the eight single bytes of "split" cover it and the
  // first two bytes of the big frame. "end inside payload" drops the last 2 of those 6 bytes. In
  // the last case one whole frame is delivered before the lone 0x14 starts another that never gets
  // its payload.
  const StreamCase cases[] = {
      {"split", cut(two, {1, 1, 1, 1, 1, 1, 1, 1, 1000, 1000}), {"hello", big_text, "end"}},
      {"split header", cut(frame_of(big), {1, 1, 1}), {big_text, "end"}},
      {"merged", {concat({hello, frame_of({}), hello})}, {"hello", "", "hello", "end"}},
      {"clean end", {hello}, {"hello", "end"}},
      {"nothing sent", {}, {"end"}},
      {"end inside payload", {Bytes(hello.begin(), hello.end() - 2)}, {remaining}},
      {"end inside header", {Bytes(two.begin() + hello.size(), two.begin() + hello.size() + 2)},
       {remaining}},
      {"end right after header", {hello, Bytes{0x14}}, {"hello", remaining}},
  };
  // Both ways of reading must give the same results, so the whole table runs once with each.
  for (const bool in_place : {false, true}) {
    for (const StreamCase& test : cases) {
      SCOPED_TRACE(test.name + (in_place ? " in place" : ""));
      Runner runner;
      UnixSocket ours(runner.io()), theirs(runner.io());
      asio::local::connect_pair(ours, theirs);
      // The connection takes over this end; the other stays a bare socket so that the test can
      // send incomplete frames.
      UnixFramedConnection connection(std::move(ours));
      std::vector<std::string> seen;
      runner.spawn(read_until_done(connection, seen, in_place));
      runner.spawn(send_chunks(theirs, test.chunks));
      runner.run();
      EXPECT_EQ(seen, test.expected);
    }
  }
}

// Compares the addresses of three frames that arrive together, to show that reading in place hands
// out views and does not copy.
TEST(FramedConnectionUnix, FramesReadInPlaceLieInTheReceiveBuffer) {
  Runner runner;
  UnixSocket ours(runner.io()), theirs(runner.io());
  asio::local::connect_pair(ours, theirs);
  UnixFramedConnection connection(std::move(ours));
  const Bytes wire = concat({frame_of(bytes_of("hello")), frame_of(bytes_of("world")), frame_of(bytes_of("!"))});
  std::vector<const std::uint8_t*> places;
  runner.spawn([&]() -> asio::awaitable<void> {
    // The same coroutine writes and then reads, so the write has to finish with nobody reading.
    // These 14 bytes fit the socket's buffer; a wire larger than that would stall here until the
    // timeout.
    co_await asio::async_write(theirs, asio::buffer(wire), asio::use_awaitable);
    for (int i = 0; i < 3; ++i) {
      FrameInPlace read = co_await connection.read_frame_in_place();
      EXPECT_TRUE(read.frame);
      // Only the address is kept for comparison; the bytes behind it are not read after later
      // reads.
      if (read.frame) places.push_back(read.frame->data());
    }
  });
  runner.run();
  ASSERT_EQ(places.size(), 3u);
  // Each payload follows the one before and its 1-byte header: nothing was copied out.
  EXPECT_EQ(places[1], places[0] + 6);
  // The distance of 6 is the 5 payload bytes of the earlier frame plus the 1-byte header of the
  // next.
  EXPECT_EQ(places[2], places[1] + 6);
}

// Once the cut-off frame has been reported as an error, a further read must give a plain end,
// neither the same error again nor a wait.
TEST(FramedConnectionUnix, AfterAnErrorTheEndIsReportedOnce) {
  Runner runner;
  UnixSocket ours(runner.io()), theirs(runner.io());
  asio::local::connect_pair(ours, theirs);
  UnixFramedConnection connection(std::move(ours));
  std::vector<std::string> seen;
  runner.spawn(send_chunks(theirs, {Bytes{0x14, 'a'}}));
  // Named instead of being called in place, because the running coroutine uses the captures of
  // this closure until run() returns.
  const auto read_twice = [&]() -> asio::awaitable<void> {
    co_await read_until_done(connection, seen);
    co_await read_until_done(connection, seen);
  };
  runner.spawn(read_twice());
  runner.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"error: bytes remaining on stream", "end"}));
}

// The stream signals its end once: a read waiting when it comes takes that signal, and every
// later read must still report the end instead of waiting for a signal that never comes.
TEST(FramedConnectionUnix, EveryReadAfterTheEndReportsTheEnd) {
  // read_until_done runs three times per case. In the second case the first run records "hello"
  // and "end" and the other two add one "end" each, which makes four entries.
  const StreamCase cases[] = {
      {"clean end", {}, {"end", "end", "end"}},
      {"frame then end", {frame_of(bytes_of("hello"))}, {"hello", "end", "end", "end"}},
  };
  for (const StreamCase& test : cases) {
    SCOPED_TRACE(test.name);
    Runner runner;
    UnixSocket ours(runner.io()), theirs(runner.io());
    asio::local::connect_pair(ours, theirs);
    UnixFramedConnection connection(std::move(ours));
    std::vector<std::string> seen;
    const auto read_three_times = [&]() -> asio::awaitable<void> {
      for (int i = 0; i < 3; ++i) co_await read_until_done(connection, seen);
    };
    // The poll that follows runs this reader up to its first wait. The pending read keeps the
    // io_context from running out of work, so the later run() can go on without a restart.
    runner.spawn(read_three_times());
    runner.io().poll();  // the first read now waits on the open stream
    for (const Bytes& chunk : test.chunks) asio::write(theirs, asio::buffer(chunk));
    // Closed only after the reader is waiting, so that the end arrives during a pending read and
    // not before it.
    theirs.close();
    runner.run();
    EXPECT_EQ(seen, test.expected);
  }
}

// One read from the socket can bring in several frames; the second must then come from the buffer
// without touching the stream again.
TEST(FramedConnectionUnix, MergedFramesNeedNoFurtherRead) {
  Runner runner;
  UnixSocket ours(runner.io()), theirs(runner.io());
  asio::local::connect_pair(ours, theirs);
  UnixFramedConnection connection(std::move(ours));
  const Bytes wire = concat({frame_of(bytes_of("one")), frame_of(bytes_of("two"))});
  asio::write(theirs, asio::buffer(wire));  // the peer stays open: a further read would hang
  std::vector<std::string> seen;
  const auto read_two = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 2; ++i) {
      FrameRead read = co_await connection.read_frame();
      seen.emplace_back(read.frame ? read.frame->text() : "no frame");
    }
  };
  runner.spawn(read_two());
  runner.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

// Five million bytes exceed what the socket accepts in one go, so write_frame has to continue
// after partial writes while the other side drains.
TEST(FramedConnectionUnix, WritesFramesLargerThanTheSocketTakesAtOnce) {
  Runner runner;
  UnixSocket ours(runner.io()), theirs(runner.io());
  asio::local::connect_pair(ours, theirs);
  UnixFramedConnection writer(std::move(ours));
  UnixFramedConnection reader(std::move(theirs));
  const Bytes big = large_payload(5'000'000);
  std::vector<std::string> seen;
  const auto write_all = [&]() -> asio::awaitable<void> {
    for (const Bytes& payload : {bytes_of("small"), big, Bytes{}}) {
      const auto error = co_await writer.write_frame(payload);
      // The streamed text is evaluated only when the expectation fails, so a successful write does
      // not dereference an empty error.
      EXPECT_FALSE(error) << error->text;
    }
    // Closing after the last frame gives the reader its final "end"; without it the reader would
    // wait until the timeout.
    writer.stream().close();
  };
  runner.spawn(write_all());
  // Both coroutines must be spawned before run(): the large write can complete only while this
  // reader empties the socket.
  runner.spawn(read_until_done(reader, seen));
  runner.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"small", std::string(big.begin(), big.end()), "", "end"}));
}

// A payload too long for the framing must be refused before a single byte goes out, leaving the
// stream usable for the next frame.
TEST(FramedConnectionUnix, OverflowSendsNothingAndKeepsTheConnection) {
  const std::size_t length = std::size_t{1} << 30;
  // Reserves 1 GiB of addresses without access rights or backing memory. The test needs no real
  // gigabyte, and reading even one payload byte would crash it, so the length has to be rejected
  // first.
  void* region = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  Runner runner;
  UnixSocket ours(runner.io()), theirs(runner.io());
  asio::local::connect_pair(ours, theirs);
  UnixFramedConnection writer(std::move(ours));
  UnixFramedConnection reader(std::move(theirs));
  std::optional<IoError> overflow;
  std::vector<std::string> seen;
  const auto write_overflow_then_more = [&]() -> asio::awaitable<void> {
    overflow = co_await writer.write_frame({static_cast<const std::uint8_t*>(region), length});
    // Had the refused frame left a header or other bytes on the wire, the reader could not see
    // "after" as its first frame.
    EXPECT_FALSE(co_await writer.write_frame(bytes_of("after")));
    writer.stream().close();
  };
  runner.spawn(write_overflow_then_more());
  runner.spawn(read_until_done(reader, seen));
  runner.run();
  munmap(region, length);
  ASSERT_TRUE(overflow);
  EXPECT_EQ(overflow->kind, IoErrorKind::InvalidInput);
  EXPECT_EQ(overflow->text, "Overflow");
  EXPECT_EQ(seen, (std::vector<std::string>{"after", "end"}));
}

// The peer is gone before the write starts, and the system's error must come back as a value with
// its code intact.
TEST(FramedConnectionUnix, WriteToClosedPeerFails) {
  Runner runner;
  UnixSocket ours(runner.io()), theirs(runner.io());
  asio::local::connect_pair(ours, theirs);
  theirs.close();
  UnixFramedConnection writer(std::move(ours));
  std::optional<IoError> error;
  const auto write_one = [&]() -> asio::awaitable<void> {
    error = co_await writer.write_frame(bytes_of("x"));
  };
  runner.spawn(write_one());
  runner.run();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, IoErrorKind::Os);
  EXPECT_EQ(error->code, asio::error::broken_pipe);
}

// A writer that takes at most `chunk` bytes a call, fails the call numbered `fail_at` and keeps
// what it took, so short and failed writes can be replayed exactly.
class ScriptedWriter {
 public:
  explicit ScriptedWriter(asio::any_io_executor executor) : executor_(std::move(executor)) {}

  // Provides the one operation that Asio's composed writes need. async_initiate adapts it to the
  // caller's completion token, so the connection can await it like a real socket.
  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& from) {
          ++calls;
          boost::system::error_code code;
          std::size_t count = 0;
          // Calls are numbered from 1, so the default `fail_at` of 0 matches none. The failing
          // call takes no bytes, and since `calls` keeps growing the failure happens just once.
          if (calls == fail_at) {
            code = asio::error::connection_reset;
          } else {
            for (auto it = asio::buffer_sequence_begin(from); it != asio::buffer_sequence_end(from); ++it) {
              const asio::const_buffer part = *it;
              const auto* bytes = static_cast<const std::uint8_t*>(part.data());
              // `taken` cannot exceed the room left, so `chunk - count` does not wrap below zero.
              // With a chunk of 40 and parts of 2 and 100 bytes it takes 2, then 38, and any later
              // part gives 0.
              const std::size_t taken = std::min(part.size(), chunk - count);
              wire.insert(wire.end(), bytes, bytes + taken);
              count += taken;
            }
          }
          // Completion is posted because Asio requires that a handler is not invoked from inside
          // the initiating call. The bytes are already in `wire`, so the caller's buffers are no
          // longer needed.
          asio::post(executor_, [handler = std::move(handler), code, count]() mutable {
            std::move(handler)(code, count);
          });
        },
        token, buffers);
  }

  // The bytes accepted so far over all calls, read by the tests through writer.stream() since the
  // connection owns the writer.
  Bytes wire;
  std::size_t chunk = SIZE_MAX;
  int calls = 0;
  int fail_at = 0;

 private:
  asio::any_io_executor executor_;
};

// Writes the payloads in order; the texts of the errors, "" for a write that succeeded.
asio::awaitable<void> write_each(FramedConnection<ScriptedWriter>& writer, std::vector<Bytes> payloads,
                                 std::vector<std::string>& outcomes) {
  // Goes on after an error, so that a test can see what the next write does with the bytes left
  // over.
  for (const Bytes& payload : payloads) {
    const auto error = co_await writer.write_frame(payload);
    outcomes.push_back(error ? error->text : "");
  }
}

// Header and payload must leave in one gathered write: four calls for the four framed payloads,
// but three in raw mode, where the empty payload has no bytes at all.
TEST(FramedConnectionWrite, OneSystemCallPerFrame) {
  const std::vector<Bytes> payloads{Bytes{}, bytes_of("hello"), large_payload(300), large_payload(20000)};
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "framed");
    Runner runner;
    FramedConnection<ScriptedWriter> writer{ScriptedWriter(runner.io().get_executor())};
    if (raw) writer.codec().set_raw();
    std::vector<std::string> outcomes;
    runner.spawn(write_each(writer, payloads, outcomes));
    runner.run();
    EXPECT_EQ(outcomes, std::vector<std::string>(payloads.size(), ""));
    Bytes expected;
    int writes = 0;  // an empty raw payload has nothing to write
    for (const Bytes& payload : payloads) {
      const Bytes framed = raw ? payload : frame_of(payload);
      expected.insert(expected.end(), framed.begin(), framed.end());
      writes += framed.empty() ? 0 : 1;
    }
    EXPECT_EQ(writer.stream().calls, writes);
    EXPECT_EQ(writer.stream().wire, expected);
  }
}

TEST(FramedConnectionWrite, QueuedFramesGoOutInBoundedGatheredWrites) {
  std::vector<Bytes> payloads;
  // Two full batches and a remainder of 6 frames, which makes three writes when nothing is cut
  // short. The lengths grow in steps of 37, and the first payload is empty.
  for (std::size_t i = 0; i < 2 * kMaxFramesPerWrite + 6; ++i) payloads.push_back(large_payload(i * 37));
  // These spans point into `payloads`, which must stay unchanged until the run is over.
  std::vector<std::span<const std::uint8_t>> queued(payloads.begin(), payloads.end());
  Bytes expected;
  for (const Bytes& payload : payloads) expected = concat({expected, frame_of(payload)});
  for (const std::size_t chunk : {std::size_t{7}, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    Runner runner;
    FramedConnection<ScriptedWriter> writer{ScriptedWriter(runner.io().get_executor())};
    writer.stream().chunk = chunk;
    // Starts out holding an error, so the check below also fails if the coroutine never gets to
    // assign its result.
    std::optional<IoError> error{IoError{}};
    runner.spawn([&]() -> asio::awaitable<void> { error = co_await writer.write_frames(queued); });
    runner.run();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(writer.stream().wire, expected);
    // The number of calls is fixed only without a cap; with 7 bytes a call just the resulting wire
    // is compared.
    if (chunk == SIZE_MAX) EXPECT_EQ(writer.stream().calls, 3);
  }
}

// Small caps make writes stop inside headers, inside payloads and across their border; resuming
// must neither skip nor repeat a byte.
TEST(FramedConnectionWrite, ShortWritesSendTheSameBytes) {
  const std::vector<Bytes> payloads{bytes_of("hello"), large_payload(300), Bytes{}};
  const Bytes expected = concat({frame_of(payloads[0]), frame_of(payloads[1]), frame_of(payloads[2])});
  for (const std::size_t chunk : {1, 2, 3, 7, 256}) {
    SCOPED_TRACE(chunk);
    Runner runner;
    FramedConnection<ScriptedWriter> writer{ScriptedWriter(runner.io().get_executor())};
    writer.stream().chunk = chunk;
    std::vector<std::string> outcomes;
    runner.spawn(write_each(writer, payloads, outcomes));
    runner.run();
    EXPECT_EQ(outcomes, std::vector<std::string>(payloads.size(), ""));
    EXPECT_EQ(writer.stream().wire, expected);
  }
}

TEST(FramedConnectionWrite, WhatAFailedWriteLeftGoesOutBeforeTheNextFrame) {
  const Bytes first = large_payload(100), second = bytes_of("next");
  // At 40 bytes a call the first frame needs three calls, so the failure comes after 0, 40 or 80
  // of its bytes have been taken.
  for (const int fail_at : {1, 2, 3}) {
    SCOPED_TRACE(fail_at);
    Runner runner;
    FramedConnection<ScriptedWriter> writer{ScriptedWriter(runner.io().get_executor())};
    writer.stream().chunk = 40;  // the header and part of the payload, then more of the payload
    writer.stream().fail_at = fail_at;
    std::vector<std::string> outcomes;
    runner.spawn(write_each(writer, {first, second}, outcomes));
    runner.run();
    const std::string reset = asio::error::make_error_code(asio::error::connection_reset).message();
    // Only the first write reports the reset. The second sends the rest of the first frame ahead
    // of its own, so the wire holds both frames whole.
    EXPECT_EQ(outcomes, (std::vector<std::string>{reset, ""}));
    EXPECT_EQ(writer.stream().wire, concat({frame_of(first), frame_of(second)}));
  }
}

TEST(FramedConnectionTcp, ExchangesFramesOnLoopback) {
  Runner runner;
  // Port 0 lets the system choose a free port, which is why the endpoint is read back below. The
  // acceptor already listens here, so the client may connect before the accept is awaited.
  asio::ip::tcp::acceptor acceptor(runner.io(), {asio::ip::make_address("127.0.0.1"), 0});
  const auto endpoint = acceptor.local_endpoint();
  std::vector<std::string> server_seen, client_seen;
  const auto serve = [&]() -> asio::awaitable<void> {
    TcpFramedConnection server(co_await acceptor.async_accept(asio::use_awaitable));
    FrameRead request = co_await server.read_frame();
    EXPECT_TRUE(request.frame);
    if (request.frame) server_seen.emplace_back(request.frame->text());
    EXPECT_FALSE(co_await server.write_frame(bytes_of("pong")));
    EXPECT_FALSE(co_await server.write_frame(large_payload(300000)));
    // Closes only the sending direction: the client sees the end of the stream while the server
    // can still read. Without it both sides would wait for each other to finish.
    server.stream().shutdown(asio::ip::tcp::socket::shutdown_send);
    co_await read_until_done(server, server_seen);
  };
  runner.spawn(serve());
  const auto call = [&]() -> asio::awaitable<void> {
    asio::ip::tcp::socket socket(runner.io());
    co_await socket.async_connect(endpoint, asio::use_awaitable);
    TcpFramedConnection client(std::move(socket));
    EXPECT_FALSE(co_await client.write_frame(bytes_of("ping")));
    co_await read_until_done(client, client_seen);
    // This close ends the server's second read loop, which records the "end" after "ping".
    client.stream().close();
  };
  runner.spawn(call());
  runner.run();
  const Bytes big = large_payload(300000);
  EXPECT_EQ(server_seen, (std::vector<std::string>{"ping", "end"}));
  EXPECT_EQ(client_seen, (std::vector<std::string>{"pong", std::string(big.begin(), big.end()), "end"}));
}

}  // namespace
}  // namespace tov_common::bytes_codec
