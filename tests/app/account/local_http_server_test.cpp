// The loopback server the account tests run against: connections are served side by side, so a held answer
// never delays the next request, and stop() ends held connections.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <future>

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
