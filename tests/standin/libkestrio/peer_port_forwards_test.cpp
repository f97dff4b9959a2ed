// The stand-in peer's tunnels: they listen on loopback, relay both ways to the target, are kept in the
// peer record, and stop with their removal or their session.
#include <gtest/gtest.h>

#include <future>

#include "bridge_test_support.h"
#include "support/echo_server.h"

namespace bridge_test {
namespace {

using nlohmann::json;
using norvane_test::acceptsConnections;
using norvane_test::echoThrough;
using norvane_test::EchoServer;
using norvane_test::freeLoopbackPort;
using norvane_test::randomBytes;

constexpr const char* kPeer = "123456789";

// The session is added but not started, which is enough for adding a tunnel. The flag set to true
// stands in another place than for a file session.
QUuid addPortForwardSession(Window& window, const std::string& peer) {
  const QUuid session = QUuid::createUuid();
  window.impl->sessionAddSync(session, peer, false, false, true, false, false, "", false, "", false, std::nullopt);
  return session;
}

// Reads the peer's record and not the session, so it also works after the session is closed. Each
// entry is an array of local port, target host and target port.
json storedTunnels(Window& window, const std::string& peer) {
  return json::parse(window.impl->mainGetPeerSync(peer)).at("port_forwards");
}

class StandInPortForwards : public ::testing::Test {
 protected:
  // The tests share one peer id, so the state is cleared on both sides of each test, whatever ran
  // before it.
  void SetUp() override { control::reset(); }
  void TearDown() override { control::reset(); }
  Window window;
  EchoServer echo;
};

TEST_F(StandInPortForwards, ConnectionsAtOnceEachGetTheirBytesBackExactly) {
  const QUuid session = addPortForwardSession(window, kPeer);
  const int local = freeLoopbackPort();
  await(window.impl->sessionAddPortForward(session, local, "localhost", echo.port()));
  EXPECT_EQ(storedTunnels(window, kPeer), json::parse("[[" + std::to_string(local) + ",\"localhost\"," +
                                                      std::to_string(echo.port()) + "]]"));

  constexpr size_t kMiB = 1 << 20;
  std::vector<std::future<std::string>> echoes;
  std::vector<std::string> sent;
  // Each connection gets its own seed, so bytes delivered to the wrong one would show. All the
  // strings are made before the first thread starts, because the threads hold references to them
  // and a growing vector would move them.
  for (uint32_t i = 0; i < 4; ++i) sent.push_back(randomBytes(kMiB, i + 1));
  for (const std::string& bytes : sent) {
    // The async policy gives each exchange its own thread. Without it they might be put off until
    // get() and run one after another.
    echoes.push_back(std::async(std::launch::async, [local, &bytes] { return echoThrough(local, bytes); }));
  }
  for (size_t i = 0; i < echoes.size(); ++i) {
    const std::string back = echoes[i].get();
    ASSERT_EQ(back.size(), kMiB) << "connection " << i << ": " << back.substr(0, 80);
    // Compared with == inside EXPECT_TRUE, so a failure does not print two megabytes of random
    // bytes.
    EXPECT_TRUE(back == sent[i]) << "connection " << i << " got other bytes";
  }
  EXPECT_EQ(echoThrough(local, ""), "") << "an empty exchange ends cleanly";
}

TEST_F(StandInPortForwards, RemovalStopsTheListenerAndDropsTheEntry) {
  const QUuid session = addPortForwardSession(window, kPeer);
  const int first = freeLoopbackPort();
  await(window.impl->sessionAddPortForward(session, first, "127.0.0.1", echo.port()));
  // Chosen while the first tunnel is already listening, so it cannot be the same port.
  const int second = freeLoopbackPort();
  await(window.impl->sessionAddPortForward(session, second, "127.0.0.1", echo.port()));
  ASSERT_EQ(storedTunnels(window, kPeer).size(), 2u);

  await(window.impl->sessionRemovePortForward(session, first));
  EXPECT_FALSE(acceptsConnections(first));
  EXPECT_EQ(storedTunnels(window, kPeer), json::parse("[[" + std::to_string(second) + ",\"127.0.0.1\"," +
                                                      std::to_string(echo.port()) + "]]"));
  EXPECT_EQ(echoThrough(second, "still here"), "still here") << "the other tunnel keeps relaying";
  EXPECT_EQ(storedTunnels(window, "987654321"), json::array()) << "another peer has none";
}

TEST_F(StandInPortForwards, APortInUseFailsTheCallAndAddsNothing) {
  const QUuid session = addPortForwardSession(window, kPeer);
  // The echo server already listens on this port, so the tunnel cannot.
  EXPECT_THROW(await(window.impl->sessionAddPortForward(session, echo.port(), "localhost", 1)), std::exception);
  EXPECT_EQ(storedTunnels(window, kPeer), json::array());
  // Here the port is free and the session is what is unknown, so the failure has another cause.
  EXPECT_THROW(await(window.impl->sessionAddPortForward(QUuid::createUuid(), freeLoopbackPort(), "localhost", 1)),
               std::exception)
      << "a session never added";
}

TEST_F(StandInPortForwards, AClosedSessionStopsListeningAndTheNextSessionListensAgain) {
  const QUuid session = addPortForwardSession(window, kPeer);
  const int local = freeLoopbackPort();
  await(window.impl->sessionAddPortForward(session, local, "localhost", echo.port()));
  await(window.impl->sessionClose(session));
  EXPECT_FALSE(acceptsConnections(local));
  EXPECT_EQ(storedTunnels(window, kPeer).size(), 1u) << "the entry stays with the peer";

  const QUuid again = addPortForwardSession(window, kPeer);
  // Starting the session is what opens the stored tunnel: nothing here adds it again. The listener
  // may come up a little later, hence the wait.
  StreamReader<bridge::EventToUI> events(window.impl->sessionStart(again, kPeer));
  ASSERT_TRUE(runUntil([&] { return acceptsConnections(local); })) << "the stored tunnel listens again";
  EXPECT_EQ(echoThrough(local, "again"), "again");
}

TEST_F(StandInPortForwards, RelayToAPortThatRefusesEndsTheConnection) {
  const QUuid session = addPortForwardSession(window, kPeer);
  const int local = freeLoopbackPort();
  // Nothing listens on the port just picked, so the tunnel accepts the client and then has its own
  // connection refused.
  await(window.impl->sessionAddPortForward(session, local, "127.0.0.1", freeLoopbackPort()));
  EXPECT_EQ(echoThrough(local, "nobody there", 5000), "") << "the client sees the end, not a hang";
}

}  // namespace
}  // namespace bridge_test
