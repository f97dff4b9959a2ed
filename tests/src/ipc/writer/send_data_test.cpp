/*
 * Sends messages through send_data over a connected pair of Unix sockets and compares the raw
 * bytes at the far end with frames built by hand. The success tests share bytes_sent, which runs
 * the sending coroutine, closes its side and only then reads; the failure test drives its own
 * coroutine and keeps the error.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>

#include "ipc/send_data.h"

namespace libkestrio::ipc {
namespace {

namespace asio = boost::asio;
using tov_common::bytes_codec::IoError;
using tov_common::bytes_codec::UnixFramedConnection;
using UnixSocket = asio::local::stream_protocol::socket;

// Sends the messages over a socket pair and gives back the bytes the peer received.
std::vector<std::uint8_t> bytes_sent(const std::vector<Data>& messages) {
  asio::io_context io;
  UnixSocket ours(io), theirs(io);
  asio::local::connect_pair(ours, theirs);
  UnixFramedConnection connection(std::move(ours));
  bool done = false;
  // The coroutine reaches its captures through this closure, so the closure needs a name that
  // outlives io.run_for; a temporary lambda would be gone before the coroutine ran.
  const auto send_all = [&]() -> asio::awaitable<void> {
    for (const Data& message : messages) {
      const auto error = co_await send_data(connection, message);
      EXPECT_FALSE(error) << error->text;
    }
    // Gives the peer an end of stream. The blocking read below returns when its buffer is full or
    // the stream ends, and these messages never fill 65536 bytes.
    connection.stream().close();
    done = true;
  };
  asio::co_spawn(io, send_all(), asio::detached);
  io.run_for(std::chrono::seconds(10));
  EXPECT_TRUE(done) << "timed out";
  std::vector<std::uint8_t> received(1 << 16);
  boost::system::error_code code;
  received.resize(asio::read(theirs, asio::buffer(received), code));
  return received;
}

std::vector<std::uint8_t> frame(std::uint8_t header, const std::string& text) {
  std::vector<std::uint8_t> bytes(text.size() + 1, header);
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

TEST(SendData, EachMessageIsOneFrameOfItsText) {
  const std::string close = R"({"t":"Close"})";
  const std::string sync = R"({"t":"SyncConfig","c":null})";
  // Below 64 bytes the header is one byte, the size shifted past two zero bits: 13 characters give
  // 52, and the 27 of the second message give 108.
  std::vector<std::uint8_t> expected = frame(close.size() << 2, close);
  const auto second = frame(sync.size() << 2, sync);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(bytes_sent({data::Close{}, data::SyncConfig{}}), expected);
}

TEST(SendData, LongMessageGetsTheLongerHeader) {
  const std::string text(100, 'x');
  const auto received = bytes_sent({data::Theme{text}});
  const std::string json = R"({"t":"Theme","c":")" + text + "\"}";
  ASSERT_EQ(received.size(), json.size() + 2);
  // The JSON has 120 bytes, and (120 << 2) + 1 is 481: low byte 225 here, then 120 >> 6 = 1. The
  // low bits 01 mark one extra header byte.
  EXPECT_EQ(received[0], static_cast<std::uint8_t>((json.size() << 2) + 1));
  EXPECT_EQ(received[1], static_cast<std::uint8_t>(json.size() >> 6));
  EXPECT_EQ(std::string(received.begin() + 2, received.end()), json);
}

TEST(SendData, SocketErrorComesBackUnchanged) {
  asio::io_context io;
  UnixSocket ours(io), theirs(io);
  asio::local::connect_pair(ours, theirs);
  // With the peer gone before the first write, the send itself fails, and the system's code must
  // survive the trip through IoError.
  theirs.close();
  UnixFramedConnection connection(std::move(ours));
  std::optional<IoError> error;
  bool done = false;
  const auto send_one = [&]() -> asio::awaitable<void> {
    error = co_await send_data(connection, data::Close{});
    done = true;
  };
  asio::co_spawn(io, send_one(), asio::detached);
  io.run_for(std::chrono::seconds(10));
  ASSERT_TRUE(done) << "timed out";
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, asio::error::broken_pipe);
}

}  // namespace
}  // namespace libkestrio::ipc
