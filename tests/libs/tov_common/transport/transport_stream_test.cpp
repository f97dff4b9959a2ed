/*
 * Checks a framed message stream against small servers that play a script of frames or echo what
 * they get, while the client side reads, writes, times out and encrypts. The client runs as a
 * coroutine, and run_async brings its result back to the test body for comparison. Encryption
 * tests lean on the echo: one key serves both directions, and a returned frame opens because the
 * receive counter passes through the same values as the send counter. Frames that arrive out of
 * step with that counter do not open. Further tests cover binding, sleeping and the same stream
 * over WebSocket.
 */
#include "stream/coroutine_frame.h"

#include <array>
#include <chrono>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "bytes_codec/framed_connection.h"
#include "protos/rendezvous_messages.h"
#include "servers.h"
#include "socket_client/connect.h"
#include "stream/transport_stream.h"
#include "tcp/bind_tcp_socket.h"

namespace tov_common::stream {
namespace {

namespace asio = boost::asio;
namespace ws = boost::beast::websocket;
using asio::ip::tcp;
using transport_test::InProcessServer;
using transport_test::run_async;

// Both ends are given this key, so what one side seals the other can open as long as their
// counters agree.
constexpr std::array<std::uint8_t, kCipherKeySize> kKey = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                                          7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                                          7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

// Serializes an envelope holding one empty message of the given member; 0 gives an envelope
// without a member. The member must be one that has a schema, because the lookup result is
// dereferenced at once.
Payload envelope_bytes(std::uint32_t member) {
  protos::RendezvousEnvelope envelope;
  if (member != 0) envelope.set_member(member, protos::Message(*protos::envelope_member_schema(member)));
  return protos::write_rendezvous_envelope(envelope).value();
}

// Sends the frames, then keeps the connection open until the peer closes it.
InProcessServer::Handler send_frames(std::vector<Payload> frames) {
  return [frames](tcp::socket socket) -> asio::awaitable<void> {
    bytes_codec::TcpFramedConnection connection(std::move(socket));
    for (const auto& frame : frames) {
      if (co_await connection.write_frame(frame)) co_return;
    }
    // Reading until the peer leaves keeps the socket open. Closing it early would let a test see
    // the end of the stream where it wants a timeout; with no frames to send, this loop is what
    // makes the server silent.
    while ((co_await connection.read_frame()).frame) {
    }
  };
}

// Echoes every frame unchanged; records the sizes seen on the wire.
InProcessServer::Handler echo_frames(std::shared_ptr<std::vector<std::size_t>> sizes) {
  return [sizes](tcp::socket socket) -> asio::awaitable<void> {
    bytes_codec::TcpFramedConnection connection(std::move(socket));
    while (true) {
      auto read = co_await connection.read_frame();
      if (!read.frame) co_return;
      // Recorded before the echo goes out, so the entry is already there once the client has the
      // frame back.
      sizes->push_back(read.frame->size());
      if (co_await connection.write_frame(read.frame->bytes())) co_return;
    }
  };
}

// Throws when the connect fails, so the tests can use the stream without checking it.
asio::awaitable<TransportStream> connect_to(const InProcessServer& server) {
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  auto connected = co_await socket_client::connect_via_proxy(target, std::nullopt, 5000);
  if (!connected) throw std::runtime_error(connected.error().text);
  // The stream is a member of the result object, so it is not moved out unless asked for.
  co_return std::move(connected->stream);
}

class TransportStreamTest : public testing::Test {
 protected:
  transport_test::TestEnvironment environment_;
};

TEST_F(TransportStreamTest, ReceiveSkipsOneMember25) {
  struct Case {
    const char* name;
    std::vector<Payload> frames;
    std::uint32_t received;     // member of the envelope received; 0 none
    bool envelope;              // whether an envelope was received at all
    std::uint32_t next_member;  // member of the frame read after it
  };
  const Payload garbage = {0x0e};
  // One receive skips at most a single member 25. With 25, 25, 21 the first is skipped, the second
  // ends the call with no envelope, and 21 is left for the next read. An undecodable frame is used
  // up in the same way, while an empty frame is a valid envelope without a member and so reports
  // 0.
  const Case cases[] = {
      {"25 then 21", {envelope_bytes(25), envelope_bytes(21)}, 21, true, 0},
      {"25 twice", {envelope_bytes(25), envelope_bytes(25), envelope_bytes(21)}, 0, false, 21},
      {"undecodable", {garbage, envelope_bytes(21)}, 0, false, 21},
      {"empty frame", {Payload{}, envelope_bytes(20)}, 0, true, 20},
  };
  for (const Case& c : cases) {
    InProcessServer server(send_frames(c.frames));
    const auto [received, next] = run_async([&]() -> asio::awaitable<std::pair<std::optional<std::uint32_t>, std::uint32_t>> {
      auto stream = co_await connect_to(server);
      auto envelope = co_await stream.recv_timeout(2000);
      // Shows where the receive stopped. In the first case nothing is left and the server stays
      // connected, so this read ends without a frame and next remains 0.
      auto frame = co_await stream.next_frame_timeout(2000);
      std::uint32_t next = 0;
      if (frame.frame) {
        // The view points into the frame, which has to stay alive while the envelope is read.
        const std::string_view bytes(reinterpret_cast<const char*>(frame.frame->data()), frame.frame->size());
        next = protos::read_rendezvous_envelope(bytes)->member_field();
      }
      co_return std::pair{envelope ? std::optional(envelope->member_field()) : std::nullopt, next};
    }());
    EXPECT_EQ(received.has_value(), c.envelope) << c.name;
    if (received) {
      EXPECT_EQ(*received, c.received) << c.name;
    }
    EXPECT_EQ(next, c.next_member) << c.name;
  }
}

TEST_F(TransportStreamTest, QueuedPayloadsAreSealedAndReadInPlaceInOrder) {
  auto sizes = std::make_shared<std::vector<std::size_t>>();
  InProcessServer echo(echo_frames(sizes));
  std::vector<Payload> payloads;
  // Three more than two full writes can hold, so the queue has to be split over several of them.
  // The sizes run 2, 55, 108 and so on, each with its own length, which makes a swapped, merged or
  // lost payload show up.
  for (std::size_t i = 0; i < 2 * bytes_codec::kMaxFramesPerWrite + 3; ++i) {
    payloads.push_back(Payload(i * 53 + 2, static_cast<std::uint8_t>(i)));
  }
  const auto opened = run_async([&]() -> asio::awaitable<std::vector<Payload>> {
    auto stream = co_await connect_to(echo);
    // The echo carries this side's counter values back.
    stream.set_cipher(std::make_unique<FrameCipher>(kKey));
    // These spans only refer to payloads, which has to stay unchanged until the write is done.
    std::vector<std::span<const std::uint8_t>> queued(payloads.begin(), payloads.end());
    std::vector<Payload> received;
    if (co_await stream.write_payloads(queued)) co_return received;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      const auto frame = co_await stream.next_frame_view_timeout(2000);
      if (!frame.frame) co_return received;
      // Copied before the next read is asked for, since the frame is a view and does not own its
      // bytes.
      received.emplace_back(frame.frame->begin(), frame.frame->end());
    }
    co_return received;
  }());
  EXPECT_EQ(opened, payloads);
  ASSERT_EQ(sizes->size(), payloads.size());
  // Each payload travels as a frame of its own with its own seal: batching joins the writes, not
  // the frames.
  for (std::size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ((*sizes)[i], payloads[i].size() + kSealOverhead);
}

// The clock starts before the connect, so the measured time can only be longer than the wait
// itself and the lower bound holds.
TEST_F(TransportStreamTest, ReceiveTimesOutAsNone) {
  InProcessServer silent(send_frames({}));
  const auto started = std::chrono::steady_clock::now();
  const bool nothing = run_async([&]() -> asio::awaitable<bool> {
    auto stream = co_await connect_to(silent);
    auto envelope = co_await stream.recv_timeout(300);
    co_return !envelope;
  }());
  EXPECT_TRUE(nothing);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

TEST_F(TransportStreamTest, CipherSealsWhatTravels) {
  auto sizes = std::make_shared<std::vector<std::size_t>>();
  InProcessServer echo(echo_frames(sizes));
  const auto opened = run_async([&]() -> asio::awaitable<std::vector<Payload>> {
    auto stream = co_await connect_to(echo);
    stream.set_cipher(std::make_unique<FrameCipher>(kKey));
    std::vector<Payload> received;
    // The empty payload matters: once sealed it is still a frame of 16 bytes, and it must come
    // back as an empty payload, not as the end of the stream.
    for (const Payload& payload : {Payload{'a', 'b', 'c'}, Payload{}, Payload(3000, 9)}) {
      if (co_await stream.write_payload(payload)) co_return received;
      // the echo carries this side's counter value, so it opens with the same nonce
      auto frame = co_await stream.next_frame_timeout(2000);
      if (!frame.frame) co_return received;
      received.push_back(*frame.frame);
    }
    co_return received;
  }());
  EXPECT_EQ(opened, (std::vector<Payload>{{'a', 'b', 'c'}, {}, Payload(3000, 9)}));
  // Sealing adds 16 bytes: 3 becomes 19, 0 becomes 16 and 3000 becomes 3016.
  EXPECT_EQ(*sizes, (std::vector<std::size_t>{19, 16, 3016}));
}

// Sends asked for and run in another order, and one never run: each payload is sealed when
// its send runs, so the peer opens them in the order they travel.
TEST_F(TransportStreamTest, PayloadIsSealedWhenItsSendRuns) {
  auto sizes = std::make_shared<std::vector<std::size_t>>();
  InProcessServer echo(echo_frames(sizes));
  const auto opened = run_async([&]() -> asio::awaitable<std::vector<Payload>> {
    auto stream = co_await connect_to(echo);
    stream.set_cipher(std::make_unique<FrameCipher>(kKey));
    // The payloads are declared ahead of the sends because those run later and still need the
    // bytes.
    const Payload never{'n'}, first{'f', 'f'}, second(300, 's');
    { auto dropped = stream.write_payload(never); }
    // An awaitable does nothing until it is awaited, so these two calls only prepare the sends. If
    // sealing happened here, the dropped send would have used up a counter value and the others
    // would hold theirs in the wrong order.
    auto first_send = stream.write_payload(first);
    auto second_send = stream.write_payload(second);
    std::vector<Payload> received;
    // An awaitable can be awaited once and only as an rvalue, hence the move. The second payload
    // goes first and takes the first counter value.
    if (co_await std::move(second_send)) co_return received;
    if (co_await std::move(first_send)) co_return received;
    for (int i = 0; i < 2; ++i) {
      auto frame = co_await stream.next_frame_timeout(2000);
      if (!frame.frame) co_return received;
      received.push_back(*frame.frame);
    }
    co_return received;
  }());
  EXPECT_EQ(opened, (std::vector<Payload>{Payload(300, 's'), Payload{'f', 'f'}}));
}

TEST_F(TransportStreamTest, UndecryptableFrameFailsAndStreamGoesOn) {
  FrameCipher peer(kKey);
  // Ten bytes are fewer than the 16 that sealing alone adds, so the first frame cannot be a sealed
  // one. The second is sealed as the peer's first, while this side tries to open it as its second.
  std::vector<Payload> frames = {Payload(10, 1), encrypt_frame(peer, Payload{'o', 'k'})};
  InProcessServer server(send_frames(frames));
  const auto outcome = run_async([&]() -> asio::awaitable<std::pair<std::string, Payload>> {
    auto stream = co_await connect_to(server);
    // the failed frame moves the counter, so the peer's second frame no longer opens
    stream.set_cipher(std::make_unique<FrameCipher>(kKey, 0, 0));
    auto first = co_await stream.next_frame_timeout(2000);
    auto second = co_await stream.next_frame_timeout(2000);
    // An empty payload stands for a frame that did not open, which is what the second read is
    // expected to give.
    co_return std::pair{first.error ? first.error->text : "", second.frame.value_or(Payload{})};
  }());
  EXPECT_EQ(outcome.first, "decryption error");
  EXPECT_TRUE(outcome.second.empty());
}

TEST_F(TransportStreamTest, LocalAddressAndReuse) {
  InProcessServer server(send_frames({}));
  const auto local = run_async([&]() -> asio::awaitable<tcp::endpoint> {
    auto stream = co_await connect_to(server);
    co_return stream.local_addr();
  }());
  EXPECT_EQ(local.address(), asio::ip::make_address("127.0.0.1"));
  EXPECT_NE(local.port(), 0);

  // The context is never run; it only supplies an executor for the sockets.
  asio::io_context context;
  auto first = tov_common::tcp::bind_tcp_socket(context.get_executor(), {asio::ip::make_address("127.0.0.1"), 0});
  ASSERT_TRUE(first);
  const auto bound = first->local_endpoint();
  // The first socket still holds this address and port, so the second bind succeeds only because
  // the address may be reused.
  auto second = tov_common::tcp::bind_tcp_socket(context.get_executor(), bound);
  EXPECT_TRUE(second);
  auto taken = tov_common::tcp::bind_tcp_socket(context.get_executor(), {asio::ip::make_address("192.0.2.1"), 0});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, boost::system::errc::address_not_available);
}

// A negative time has to return at once. The upper bound would catch it being turned into a long
// wait, and the lower one checks that 0.3 seconds are really slept.
TEST_F(TransportStreamTest, SleepSecs) {
  const auto started = std::chrono::steady_clock::now();
  run_async([]() -> asio::awaitable<bool> {
    co_await sleep_secs(0.3f);
    co_await sleep_secs(-1.0f);
    co_return true;
  }());
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(3));
}

// A WebSocket server that pings, sends a text message, a sealed binary one, then closes.
InProcessServer::Handler scripted_websocket() {
  return [](tcp::socket socket) -> asio::awaitable<void> {
    ws::stream<tcp::socket> server(std::move(socket));
    boost::system::error_code code;
    co_await server.async_accept(asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return;
    // Used for the binary message alone; the ping and the text go out without touching its
    // counter.
    FrameCipher cipher(kKey);
    // From here on errors are stored in code and passed over, so the script runs to its end even
    // if the client has left.
    co_await server.async_ping({}, asio::redirect_error(asio::use_awaitable, code));
    server.text(true);
    const std::string hello = "hello";
    co_await server.async_write(asio::buffer(hello), asio::redirect_error(asio::use_awaitable, code));
    server.binary(true);
    // Kept in a named variable because the buffer only refers to the bytes and the write finishes
    // later.
    const Payload sealed = encrypt_frame(cipher, Payload{'b', 'i', 'n'});
    co_await server.async_write(asio::buffer(sealed), asio::redirect_error(asio::use_awaitable, code));
    co_await server.async_close(ws::close_code::normal, asio::redirect_error(asio::use_awaitable, code));
    boost::beast::flat_buffer rest;
    co_await server.async_read(rest, asio::redirect_error(asio::use_awaitable, code));
  };
}

TEST_F(TransportStreamTest, WebSocketMessages) {
  InProcessServer server(scripted_websocket());
  const auto frames = run_async([&]() -> asio::awaitable<std::vector<std::string>> {
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/id";
    auto opened = co_await websocket::open_websocket_stream(url, 3000);
    if (!opened) co_return std::vector<std::string>{opened.error().text};
    // EXPECT is used here because the ASSERT macros contain a plain return, which a coroutine does
    // not allow.
    EXPECT_EQ(opened->peer_address.port(), server.port());
    auto stream = TransportStream::websocket(std::move(opened).value());
    // The timeout given when opening carries over to later writes.
    EXPECT_EQ(stream.write_timeout_ms(), 3000u);
    // Over WebSocket this address carries the server's port, the same one as peer_address above.
    EXPECT_EQ(stream.local_addr().port(), server.port());
    stream.set_cipher(std::make_unique<FrameCipher>(kKey));
    std::vector<std::string> texts;
    // The server sends two messages, so the third read meets the close and the fourth checks that
    // the end is reported again.
    for (int read = 0; read < 4; ++read) {
      auto frame = co_await stream.next_frame_timeout(2000);
      if (frame.error) {
        texts.push_back("error: " + frame.error->text);
      } else if (frame.end_of_stream()) {
        texts.push_back("end");
      } else {
        texts.emplace_back(frame.frame->begin(), frame.frame->end());
      }
    }
    co_return texts;
  }());
  // The ping does not show up as a frame. The text arrives as it was sent although a cipher is
  // set, and the binary message still opens afterwards, so reading the text did not move the
  // receive counter.
  EXPECT_EQ(frames, (std::vector<std::string>{"hello", "bin", "end", "end"}));
}

TEST_F(TransportStreamTest, WebSocketEchoThroughRealServer) {
  transport_test::PythonWebSocketServer server(false);
  // Makes the rendezvous connect choose WebSocket, which is_websocket confirms below.
  transport_test::set_option("allow-websocket", "Y");
  // a relay-style port two below the server's is rewritten to the server's port
  const std::string address = "127.0.0.1:" + std::to_string(server.port() - 2);
  const auto echoed = run_async([&]() -> asio::awaitable<std::string> {
    auto stream = co_await socket_client::connect_rendezvous_server(address, 3000);
    if (!stream) co_return "connect failed: " + stream.error().text;
    if (!stream->is_websocket()) co_return "not a WebSocket";
    stream->set_cipher(std::make_unique<FrameCipher>(kKey));
    protos::RendezvousEnvelope envelope;
    envelope.set_member(protos::kNatProbeMember, protos::make_nat_probe(9));
    if (auto error = co_await stream->send(envelope)) co_return error->text;
    auto back = co_await stream->recv_timeout(2000);
    // The server returns the probe itself, so the member expected is the probe and not its answer.
    if (!back || back->member_field() != protos::kNatProbeMember) co_return "no echo";
    // The serial 9 went out and came back sealed, so reading it again proves the whole path; the
    // other returns give a text that cannot be mistaken for it.
    co_return std::to_string(back->member()->int32(protos::nat_probe_field::kSerial));
  }());
  EXPECT_EQ(echoed, "9");
}

}  // namespace
}  // namespace tov_common::stream
