// The loopback server the account tests run against: connections are served side by side, so a held answer
// never delays the next request; a connection serves requests in a row while the client keeps it; stop() ends
// held and idle connections.
#include <gtest/gtest.h>
#include <poll.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <memory>
#include <utility>

#include "local_http_server.h"

namespace {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

// One POST on a connection of its own; the answer's status, or -1 when the connection ended without one.
int post(unsigned short port, const std::string& target) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> request{http::verb::post, target, 11};
  request.set(http::field::host, "127.0.0.1");
  request.prepare_payload();
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  boost::system::error_code error;
  http::read(socket, buffer, response, error);
  return error ? -1 : static_cast<int>(response.result_int());
}

// A connection kept by the client: requests in a row, each answered on it.
class KeptConnection {
 public:
  explicit KeptConnection(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }
  // The answer's status and whether it keeps the connection, or -1 when the connection ended without one.
  std::pair<int, bool> post(const std::string& target, bool close = false) {
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.keep_alive(!close);
    request.prepare_payload();
    boost::system::error_code error;
    http::write(socket_, request, error);
    if (error) return {-1, false};
    http::response<http::string_body> response;
    http::read(socket_, buffer_, response, error);
    if (error) return {-1, false};
    return {static_cast<int>(response.result_int()), response.keep_alive()};
  }
  // Whether the server closes the connection within 10 s (a read ends without data).
  bool closedByServer() {
    pollfd ready{socket_.native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) return false;
    char byte;
    boost::system::error_code error;
    socket_.read_some(boost::asio::buffer(&byte, 1), error);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
  }

 private:
  boost::asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

TEST(LocalHttpServer, AKeptConnectionServesRequestsInARowUntilTheClientAsksToClose) {
  account_test::LocalHttpServer server;
  server.route("POST", "/quick", [](const account_test::HttpRequest&) { return account_test::HttpReply::json({{"ok", true}}); });
  KeptConnection connection(server.port());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(connection.post("/quick"), std::make_pair(200, true)) << "request " << i;
  EXPECT_EQ(connection.post("/missing"), std::make_pair(404, true));
  EXPECT_EQ(connection.post("/quick", true), std::make_pair(200, false)) << "the client asked to close";
  EXPECT_TRUE(connection.closedByServer());
  EXPECT_EQ(server.log().size(), 5u);
}

TEST(LocalHttpServer, IdleKeptConnectionsHoldUpNoOtherAndStopEndsThem) {
  account_test::LocalHttpServer server;
  server.route("POST", "/quick", [](const account_test::HttpRequest&) { return account_test::HttpReply::json({{"ok", true}}); });
  // Several windows' clients, each keeping a few connections open after their answers.
  std::vector<std::unique_ptr<KeptConnection>> idle;
  for (int i = 0; i < 24; ++i) {
    idle.push_back(std::make_unique<KeptConnection>(server.port()));
    ASSERT_EQ(idle.back()->post("/quick").first, 200) << "connection " << i;
  }
  for (int i = 0; i < 5; ++i) {
    std::future<int> quick = std::async(std::launch::async, post, server.port(), "/quick");
    ASSERT_EQ(quick.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "request " << i << " was held up";
    EXPECT_EQ(quick.get(), 200);
  }
  std::future<void> stopped = std::async(std::launch::async, [&server] { server.stop(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "stop() waited for idle connections";
  for (auto& connection : idle) EXPECT_TRUE(connection->closedByServer());
}

TEST(LocalHttpServer, ServesRequestsBesideHeldOnesAndStopEndsThem) {
  account_test::LocalHttpServer server;
  server.route("POST", "/held", [](const account_test::HttpRequest&) {
    account_test::HttpReply reply;
    reply.stall = true;
    return reply;
  });
  server.route("POST", "/quick", [](const account_test::HttpRequest&) { return account_test::HttpReply::json({{"ok", true}}); });
  std::vector<std::future<int>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::async(std::launch::async, post, server.port(), "/held"));
  ASSERT_TRUE(server.waitForRequests(3, std::chrono::seconds(10))) << "the held requests never arrived";
  // Sequential connections, each served while the held ones wait, on workers freed by the earlier ones.
  for (int i = 0; i < 20; ++i) {
    std::future<int> quick = std::async(std::launch::async, post, server.port(), "/quick");
    ASSERT_EQ(quick.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "request " << i << " was held up";
    EXPECT_EQ(quick.get(), 200);
  }
  server.stop();
  for (std::future<int>& answer : held) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "stop() left a connection open";
    EXPECT_EQ(answer.get(), -1);
  }
}

}  // namespace
