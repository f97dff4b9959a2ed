/*
 * Tests the service's IPC from the receiving side: how framed messages, broken peers and time
 * limits come out of a connection, how memory held by unfinished frames is bounded, and how root
 * finds the user whose server it should talk to. Connections are one end of a socket pair, with
 * the test writing raw bytes into the other end. The lookup tests replace the process table and
 * console file with their own, and need root because they change file ownership.
 */
#include "ipc/ipc_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <list>
#include <thread>

#include <gtest/gtest.h>

#include "config/paths.h"
#include "ipc/connect.h"
#include "ipc/receive_memory_bound.h"
#include "ipc/user_endpoint_lookup.h"
#include "platform/macos/executable_path.h"
#include "service_test_support.h"
#include "support/temp_dir.h"

namespace {

namespace asio = boost::asio;
using namespace libkestrio::ipc;
using namespace std::chrono_literals;
using service_test::run_until_done;
using norvane_test::TempDir;

// Both ends of a connected pair: ours as an IPC connection, the other as a raw descriptor.
class ConnectionTest : public ::testing::Test {
 protected:
  // Declared before the connection so that it is destroyed after it; the connection's socket is
  // registered with this context.
  asio::io_context context{1};
  std::optional<IpcConnection> connection;
  int peer = -1;

  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The socket takes over fds[0] and closes it; fds[1] stays a bare descriptor that TearDown has
    // to close.
    connection.emplace(asio::local::stream_protocol::socket(context, asio::local::stream_protocol(), fds[0]));
    peer = fds[1];
  }
  void TearDown() override {
    if (peer >= 0) close(peer);
  }
  void send_frame(const std::string& payload) {
    // A one-byte header has six bits for the size, so 63 is the most it can carry: 63 << 2 is 252.
    ASSERT_LT(payload.size(), 64u);
    std::string frame(1, static_cast<char>(payload.size() << 2));
    frame += payload;
    ASSERT_EQ(write(peer, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // value() throws if the run produced no result, so a receive that never finishes cannot pass for
  // an answer.
  ReceiveResult receive() { return run_until_done(context, receive_data(*connection)).value(); }
  ReceiveResult receive_within(std::uint64_t ms) {
    return run_until_done(context, receive_data_timeout(*connection, ms)).value();
  }
};

std::string error_text(const ReceiveResult& result) {
  const auto* error = std::get_if<IpcError>(&result);
  return error ? error->text : "(no error)";
}

TEST_F(ConnectionTest, FramesThatAreNotMessagesAreSkippedOneByOne) {
  // Three frames fail in different ways: bytes that are not UTF-8, text after the JSON value, and
  // a Config without its content. The fourth is accepted although it has an unknown field and its
  // tag comes last. Each receive uses up exactly one frame, so a bad one does not disturb the
  // next.
  send_frame("\xff\xfe");
  send_frame(R"({"t":"SyncConfig"} {})");
  send_frame(R"({"t":"Config"})");
  send_frame(R"({"x":1,"c":null,"t":"SyncConfig"})");
  EXPECT_TRUE(std::holds_alternative<NoMessage>(receive()));
  EXPECT_TRUE(std::holds_alternative<NoMessage>(receive()));
  EXPECT_TRUE(std::holds_alternative<NoMessage>(receive()));
  const auto message = receive();
  ASSERT_TRUE(std::holds_alternative<Data>(message));
  EXPECT_EQ(std::get<Data>(message), Data{data::SyncConfig{}});
}

TEST_F(ConnectionTest, PeerCloseBetweenFramesAndInsideAFrame) {
  send_frame(R"({"t":"Close"})");
  EXPECT_TRUE(std::holds_alternative<Data>(receive()));
  // Ends the stream but leaves the descriptor open for TearDown. Here no frame has begun, which
  // gives a different error from a stream cut inside one.
  shutdown(peer, SHUT_WR);
  EXPECT_EQ(error_text(receive()), "reset by the peer");
}

TEST_F(ConnectionTest, PeerCloseInsideAFrameIsAnError) {
  // The header promises ten bytes and only two follow, so the end of the stream falls inside the
  // frame.
  const char partial[] = {static_cast<char>(10 << 2), '{', '"'};
  ASSERT_EQ(write(peer, partial, sizeof(partial)), 3);
  shutdown(peer, SHUT_WR);
  EXPECT_EQ(error_text(receive()), "bytes remaining on stream");
}

TEST_F(ConnectionTest, TimeLimitReturnsABufferedMessageEvenAtZero) {
  send_frame(R"({"t":"Test"})");
  send_frame(R"({"t":"Close"})");
  EXPECT_EQ(std::get<Data>(receive_within(1000)), Data{data::Test{}});
  // This frame was written before the first receive, so even a limit of zero must deliver it
  // rather than report the deadline.
  EXPECT_EQ(std::get<Data>(receive_within(0)), Data{data::Close{}});
  const auto started = std::chrono::steady_clock::now();
  const auto late = receive_within(100);
  EXPECT_EQ(error_text(late), kDeadlineElapsed);
  // Nothing is left to read, so the call has to wait out its limit; the check allows 10 ms of
  // slack.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 90ms);
}

TEST(ConnectSocketTest, MissingSocketFailsAtOnceWithTheSystemError) {
  asio::io_context context{1};
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  // The directory is empty, so the path does not exist. The error must come back well inside the
  // 5000 ms limit, as a system error and not as a timeout.
  auto result = run_until_done(context, connect_socket_timeout((dir.path() / "ipc").string(), 5000));
  ASSERT_TRUE(result && std::holds_alternative<IpcError>(*result));
  EXPECT_FALSE(std::get<IpcError>(*result).timed_out);
  EXPECT_EQ(std::get<IpcError>(*result).text, "No such file or directory");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// Connections each holding part of a long frame: past the bound across them the one holding
// the most is closed, the others read on, and what a connection held goes with it.
TEST(ReceiveMemoryBoundTest, ConnectionHoldingTheMostIsClosedPastTheBound) {
  asio::io_context context{1};
  // Above the largest connection's buffer alone, below it with another's.
  constexpr std::size_t kBound = 2'200'000;
  // The payloads add up to only 1,800,000 bytes, under the bound, so it is passed only because the
  // buffers count at their size and not by the bytes received.
  const auto bound = std::make_shared<ReceiveMemoryBound>("_service", kBound);
  struct End {
    std::optional<IpcConnection> connection;
    // Declared after the connection it watches, so it is destroyed first.
    std::unique_ptr<ReceiveMemoryBound::Watch> watch;
    std::optional<ReceiveResult> result;
    bool done = false;
    std::thread writer;
  };
  // Each announces a 4 MiB frame and sends that many bytes of it.
  const std::size_t sent[] = {100'000, 200'000, 1'500'000};
  // The coroutines keep references into each End while more are added; a list never moves its
  // elements, as a growing vector would.
  std::list<End> ends;
  for (const std::size_t bytes : sent) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    End& end = ends.emplace_back();
    end.connection.emplace(asio::local::stream_protocol::socket(context, asio::local::stream_protocol(), fds[0]));
    end.watch = bound->watch(*end.connection);
    // This only queues the receive. Nothing is read until the context runs below, by which time
    // all three connections are being watched.
    asio::co_spawn(context, service_test::store_result(receive_data(*end.connection), end.result, end.done),
                   asio::detached);
    // Sending blocks once the socket buffer is full, and the main thread is needed to run the
    // context that drains it. The descriptor and size are copied because they change with each
    // pass of the loop.
    end.writer = std::thread([peer = fds[1], bytes] {
      // 4 MiB shifted left by two is 4 << 22, and the low bits 3 announce three more header bytes,
      // four in all. Copying the integer puts its low byte first on a little-endian machine.
      const std::uint32_t header = (4u << 22) | 3;
      std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
      frame.append(bytes, 'x');
      for (std::size_t at = 0; at < frame.size();) {
        // A send may take only part of the data, hence the loop. When the bound closes the
        // connection the send fails and ends it; MSG_NOSIGNAL keeps that from raising SIGPIPE and
        // killing the test process.
        const ssize_t count = send(peer, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
        if (count <= 0) break;
        at += static_cast<std::size_t>(count);
      }
      // Open until the test ends, so only the bound closes a connection.
      char byte;
      (void)recv(peer, &byte, 1, 0);
      close(peer);
    });
  }
  End& largest = ends.back();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!largest.result && std::chrono::steady_clock::now() < deadline) context.run_for(10ms);
  ASSERT_TRUE(largest.result.has_value());
  EXPECT_TRUE(std::holds_alternative<IpcError>(*largest.result));
  // Neither smaller connection has its full 4 MiB, so no result means that it is still open and
  // waiting.
  EXPECT_FALSE(ends.front().result.has_value());
  EXPECT_FALSE(std::next(ends.begin())->result.has_value());
  EXPECT_GT(bound->total(), 0u);
  EXPECT_LE(bound->total(), kBound);
  // Destroying the connection closes our end, which wakes the writer from recv so that join can
  // return. Joining first would wait forever on the connections still open.
  for (End& end : ends) {
    end.watch.reset();
    end.connection.reset();
    end.writer.join();
  }
  EXPECT_EQ(bound->total(), 0u);
}

// The root lookup over a process table the test fills.
class ServerUserLookupTest : public ::testing::Test {
 protected:
  // A process counts as a server only if it runs this same executable, so table entries use the
  // test's own path by default.
  std::string own = libkestrio::platform::current_executable_path()->string();
  TempDir console_dir;
  std::string console = (console_dir.path() / "console").string();

  libkestrio::platform::ProcessInfo server_process(pid_t pid, std::optional<std::uint32_t> uid,
                                                    std::string exe = {}) {
    return {pid, "app", {"app", "--server"}, exe.empty() ? own : exe, uid};
  }
  std::variant<std::uint32_t, std::string> lookup(std::vector<libkestrio::platform::ProcessInfo> table,
                                                  std::optional<uid_t> console_owner) {
    // Without an owner the console file is left as it is: absent at first, but still there if an
    // earlier call in the same test created it. A case that needs no console user must therefore
    // come first.
    if (console_owner) {
      std::ofstream(console) << "";
      EXPECT_EQ(chown(console.c_str(), *console_owner, 0), 0);
    }
    return find_server_user({[table] { return table; }, ConsoleOwner{console}});
  }
};

TEST_F(ServerUserLookupTest, ChoosesTheUserRunningTheServer) {
  using Result = std::variant<std::uint32_t, std::string>;
  // A single server user wins over the console owner, and two servers of one user count as one.
  // With servers of 501 and 502 the console owner decides, but only if it is one of them; 503 is
  // not, so that is an error. An unreadable uid is an error too, not a reason to fall back on the
  // console.
  EXPECT_EQ(lookup({server_process(10, 501)}, 502), Result(501u));
  EXPECT_EQ(lookup({server_process(10, 501), server_process(11, 501)}, std::nullopt), Result(501u));
  EXPECT_EQ(lookup({server_process(10, 501), server_process(11, 502)}, 502), Result(502u));
  EXPECT_EQ(lookup({server_process(10, 501), server_process(11, 502)}, 503),
            Result("Multiple --server processes found for user main IPC"));
  EXPECT_EQ(lookup({server_process(10, std::nullopt)}, 502),
            Result("Failed to read --server process uid"));
  // Another executable, another argument position and this process are ignored.
  auto elsewhere = server_process(10, 501, "/bin/sh");
  auto late_flag = server_process(11, 501);
  late_flag.arguments = {"app", "--cm", "--server"};
  auto self = server_process(getpid(), 501);
  // If any of the three entries counted, the answer would be 501; 502 shows that the lookup fell
  // through to the console owner.
  EXPECT_EQ(lookup({elsewhere, late_flag, self}, 502), Result(502u));
}

TEST_F(ServerUserLookupTest, WithoutServersTheConsoleUserOrAnError) {
  using Result = std::variant<std::uint32_t, std::string>;
  EXPECT_EQ(lookup({}, std::nullopt), Result("No --server process found for user main IPC"));
  EXPECT_EQ(lookup({}, 77), Result(77u));
}

TEST_F(ServerUserLookupTest, OnlyRootThreadsWithTheSwitchOnLookUp) {
  service_test::ServiceEnvironment environment;
  // The lookup applies only to root, so under another user the assertions after the switch would
  // fail for the wrong reason.
  ASSERT_EQ(geteuid(), 0u);
  UserEndpointSources sources{[this] { return std::vector{server_process(10, 501)}; },
                              ConsoleOwner{console}};
  // With the switch still off, the table's user 501 is ignored and the process's own socket path
  // comes back.
  const auto direct = std::get<EndpointAddress>(resolve_endpoint("", sources));
  EXPECT_EQ(direct.path, tov_common::config::ipc_socket_path(""));
  set_user_endpoint_lookup(true);
  const auto looked_up = std::get<EndpointAddress>(resolve_endpoint("", sources));
  EXPECT_EQ(looked_up.path, "/tmp/" + environment.app_name() + "-501/ipc");
  EXPECT_EQ(looked_up.uid, 501u);
  // Only the main endpoint, the one with the empty name, is redirected to the user; "_cm" keeps
  // its ordinary path while the switch is on.
  EXPECT_EQ(std::get<EndpointAddress>(resolve_endpoint("_cm", sources)).path,
            tov_common::config::ipc_socket_path("_cm"));
  // The switch belongs to the thread that set it. Joining before it is turned off again proves
  // that the new thread sees false while this one has it on.
  std::thread([&] {
    EXPECT_FALSE(user_endpoint_lookup());
  }).join();
  // Tests run one after another on this thread, so a switch left on would redirect the endpoints
  // of later ones.
  set_user_endpoint_lookup(false);
}

}  // namespace
