#include "ipc/serve_connection.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include "config/options.h"
#include "config/paths.h"
#include "config/record_exchange.h"
#include "ipc/read_data.h"
#include "ipc/send_data.h"
#include "ipc/write_data.h"
#include "server/restart_signals.h"
#include "service_test_support.h"

namespace {

namespace asio = boost::asio;
using namespace libkestrio::ipc;
using namespace std::chrono_literals;
using service_test::run_until_done;

// A served connection on one end of a pair; the test is the peer on the other end.
class ExchangeTest : public ::testing::Test {
 protected:
  service_test::ServiceEnvironment environment;
  service_test::LogCapture log;
  asio::io_context context{1};
  std::optional<IpcConnection> peer;
  bool served = false;

  void serve(const std::string& postfix, std::uint64_t idle_limit_ms = kServiceIdleLimitMs) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    IpcConnection server(asio::local::stream_protocol::socket(context, asio::local::stream_protocol(), fds[0]));
    peer.emplace(asio::local::stream_protocol::socket(context, asio::local::stream_protocol(), fds[1]));
    asio::co_spawn(context, serve_connection(std::move(server), postfix, idle_limit_ms),
                   [this](std::exception_ptr) { served = true; });
  }
  void send(const Data& message) { run_until_done(context, send_data(*peer, message)); }
  void send_text(const std::string& text) {
    run_until_done(context, peer->write_frame(std::span(
                                reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  }
  ReceiveResult reply() { return run_until_done(context, receive_data_timeout(*peer, 2000)).value(); }
  void run_briefly() { context.run_for(50ms); }
  // Runs the context until the served task ends or the bound passes.
  void run_until_served(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!served && std::chrono::steady_clock::now() < deadline) {
      if (context.stopped()) context.restart();
      context.run_for(10ms);
    }
  }
};

TEST_F(ExchangeTest, RequestsAreAnsweredWithBothRecordsAgainAndAgain) {
  serve("_service");
  for (int i = 0; i < 2; ++i) {
    send(data::SyncConfig{});
    const auto answer = reply();
    ASSERT_TRUE(std::holds_alternative<Data>(answer));
    const auto& sync = std::get<data::SyncConfig>(std::get<Data>(answer));
    ASSERT_TRUE(sync.value);
    EXPECT_EQ(sync.value->first, tov_common::config::get_config());
    EXPECT_EQ(sync.value->second, tov_common::config::get_config2());
  }
  EXPECT_FALSE(served);
}

// The records live for the whole process: put back what the test replaced, so a later test
// (or this one again) starts from them.
class RecordsKept {
 public:
  ~RecordsKept() {
    tov_common::config::set_config(config_);
    tov_common::config::set_config2(config2_);
  }

 private:
  tov_common::config::Config config_ = tov_common::config::get_config();
  tov_common::config::Config2 config2_ = tov_common::config::get_config2();
};

TEST_F(ExchangeTest, ReplacementIsStoredAndReactedToAfterTheReply) {
  const RecordsKept kept;
  libkestrio::server::restart_flags().server_restart = false;
  serve("_service");
  auto config = tov_common::config::get_config();
  auto config2 = tov_common::config::get_config2();
  config.salt = "fresh-salt";
  config2.options["allow-insecure-tls-fallback"] = "Y";
  config2.options["whitelist"] = "10.0.0.1";
  send(data::SyncConfig{std::pair{config, config2}});
  EXPECT_EQ(std::get<Data>(reply()), Data{data::SyncConfig{}});
  EXPECT_EQ(tov_common::config::get_config().salt, "fresh-salt");
  EXPECT_EQ(tov_common::config::lookup_option("whitelist"), "10.0.0.1");
  EXPECT_TRUE(libkestrio::server::restart_flags().server_restart);
  EXPECT_EQ(log.count("server restart"), 1);
  std::ifstream file(tov_common::config::config_file_path("2"));
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("10.0.0.1"), std::string::npos);
  std::ifstream first(tov_common::config::config_file_path(""));
  const std::string stored_first((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored_first.find("fresh-salt"), std::string::npos);

  // The same records again change nothing and raise nothing.
  send(data::SyncConfig{std::pair{config, config2}});
  EXPECT_EQ(std::get<Data>(reply()), Data{data::SyncConfig{}});
  EXPECT_EQ(log.count("server restart"), 1);
}

// On a full disk (a file-size limit in a child) the replacement cannot be stored: the records
// served stay the stored ones, so what a client reads matches what a restart would read.
TEST_F(ExchangeTest, ReplacementThatCannotBeStoredIsNotServed) {
  auto config2 = tov_common::config::get_config2();
  const std::string before = tov_common::config::lookup_option("whitelist");
  config2.options["whitelist"] = "10.6.6.6";
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    serve("_service");
    for (int round = 0; round < 3; ++round) {
      send(data::SyncConfig{std::pair{tov_common::config::get_config(), config2}});
      const auto answer = reply();
      if (!std::holds_alternative<Data>(answer)) _exit(2);
    }
    send(data::SyncConfig{});
    const auto answer = reply();
    const auto* sync = std::get_if<data::SyncConfig>(std::get_if<Data>(&answer));
    if (sync == nullptr || !sync->value) _exit(3);
    const auto& options = sync->value->second.options;
    if (options.contains("whitelist") && options.at("whitelist") == "10.6.6.6") _exit(4);
    if (tov_common::config::lookup_option("whitelist") != before) _exit(5);
    // One line for the three failed stores of one cause.
    if (log.count("Failed to store 2 config: Failed to write configuration file") != 1) _exit(6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A verified client cannot make the service hold a huge frame, nor a half-sent one for ever.
TEST_F(ExchangeTest, LongAndUnfinishedFramesCloseTheServiceConnection) {
  serve("_service");
  // A header announcing 64 MiB, then a little of its payload.
  constexpr std::uint32_t kLength = 64u << 20;
  const std::uint32_t header = (kLength << 2) | 3;
  std::string frame(reinterpret_cast<const char*>(&header), 4);
  frame += "{\"t\":";
  run_until_done(context, asio::async_write(peer->stream(), asio::buffer(frame), asio::use_awaitable));
  EXPECT_EQ(std::get<IpcError>(reply()).text, "reset by the peer");
  EXPECT_TRUE(served);
  EXPECT_EQ(log.count("Closed ipc '_service' connection: a frame longer than 16777216 bytes"), 1);

  served = false;
  serve("_service", 300);
  const std::string half = std::string("\x6c") + "{\"t\":\"Sync";
  run_until_done(context, asio::async_write(peer->stream(), asio::buffer(half), asio::use_awaitable));
  run_until_served(3s);
  EXPECT_TRUE(served);
  EXPECT_TRUE(log.contains("Closed ipc '_service' connection: no complete frame in 300 ms"));
}

// Clients that leave before their reply get one debug line a second, and the rest are counted
// in a summary when the second ends.
TEST_F(ExchangeTest, RepliesToClientsThatLeftAreLoggedAtMostOnceASecond) {
  constexpr int kClients = 30;
  for (int client = 0; client < kClients; ++client) {
    served = false;
    serve("_service");
    // The request goes out and the client is gone before the service runs at all.
    const std::string request = "\x6c{\"t\":\"SyncConfig\",\"c\":null}";
    ASSERT_EQ(::write(peer->stream().native_handle(), request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    peer.reset();
    run_until_served(2s);
  }
  const int lines = log.count("Os { code: 32");
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 2);
  if (context.stopped()) context.restart();
  context.run_for(1200ms);
  const auto records = log.records();
  int told = lines;
  for (const auto& record : records) {
    int count = 0;
    if (std::sscanf(record.text.c_str(), "Failed to write %d more replies", &count) == 1) told += count;
  }
  EXPECT_EQ(told, kClients);
}

TEST_F(ExchangeTest, OtherVariantsOnTheServiceEndpointCloseWithoutReply) {
  serve("_service");
  send(data::Options{});
  EXPECT_EQ(std::get<IpcError>(reply()).text, "reset by the peer");
  EXPECT_TRUE(served);
  EXPECT_EQ(log.count("Rejected non-sync data on protected _service IPC channel: postfix=_service, "
                      "data_kind=Discriminant(11), peer_uid=Some(" +
                      std::to_string(geteuid()) + ")"),
            1);
}

TEST_F(ExchangeTest, CloseIsRejectedWithItsIndex) {
  serve("_service");
  send(data::Close{});
  EXPECT_TRUE(std::holds_alternative<IpcError>(reply()));
  EXPECT_TRUE(log.contains("data_kind=Discriminant(7)"));
}

TEST_F(ExchangeTest, JunkEndsTheServiceConnectionSilentlyButIsSkippedElsewhere) {
  serve("_service");
  send_text("not json");
  EXPECT_TRUE(std::holds_alternative<IpcError>(reply()));
  EXPECT_TRUE(served);
  EXPECT_FALSE(log.contains("Rejected"));

  served = false;
  serve("_cm");
  send_text("not json");
  send(data::SyncConfig{});
  EXPECT_TRUE(std::get<data::SyncConfig>(std::get<Data>(reply())).value);
  EXPECT_FALSE(served);
}

TEST_F(ExchangeTest, PeerCloseEndsTheTaskWithATraceRecord) {
  serve("_service");
  peer.reset();
  run_briefly();
  EXPECT_TRUE(served);
  EXPECT_TRUE(log.contains("ipc '_service' connection closed: reset by the peer"));
}

}  // namespace
