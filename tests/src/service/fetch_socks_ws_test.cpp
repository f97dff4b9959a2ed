#include "ipc/fetch_socks_ws.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "config/options.h"
#include "config/paths.h"
#include "config/proxy.h"
#include "ipc/bind_server.h"
#include "ipc/send_data.h"
#include "service_test_support.h"

namespace {

namespace asio = boost::asio;
using namespace libkestrio::ipc;
using service_test::run_until_done;
using tov_common::config::Socks5Server;

// The application's main endpoint, served by this process: answers SocksWs with its settings.
asio::awaitable<void> answer_socks_ws(IpcConnection& connection, const Data& answer) {
  ReceiveResult request = co_await receive_data(connection);
  if (std::holds_alternative<Data>(request)) co_await send_data(connection, answer);
  request = co_await receive_data(connection);
}

class FetchSocksWsTest : public ::testing::Test {
 protected:
  service_test::ServiceEnvironment environment;
  asio::io_context context{1};
  std::optional<Listener> listener;
  std::optional<IpcConnection> accepted;
  // Unique, so that it differs from anything an earlier test adopted.
  Socks5Server app_proxy{"127.0.0.1:1080", service_test::unique_app_name(), "secret"};
  Data answer{data::SocksWs{std::pair{std::optional(app_proxy), std::string("Y")}}};

  void serve_application() {
    auto bound = run_until_done(context, bind_server(""));
    ASSERT_TRUE(bound && std::holds_alternative<Listener>(*bound));
    listener.emplace(std::move(std::get<Listener>(*bound)));
    listener->async_accept([this](boost::system::error_code code, asio::local::stream_protocol::socket socket) {
      if (code) return;
      accepted.emplace(std::move(socket));
      asio::co_spawn(context, answer_socks_ws(*accepted, answer), asio::detached);
    });
  }
  SocksWsSettings fetch(PeerRules rules = {}) {
    return run_until_done(context, fetch_socks_ws(UserEndpointSources{}, std::move(rules))).value();
  }
  // The values in force before the fetch (an earlier test may have adopted some).
  SocksWsSettings local() const {
    return {tov_common::config::get_socks(), tov_common::config::lookup_option("allow-websocket")};
  }
};

TEST_F(FetchSocksWsTest, TrustedApplicationSettingsAreAdopted) {
  serve_application();
  const auto settings = fetch();
  EXPECT_EQ(settings, SocksWsSettings(app_proxy, "Y"));
  EXPECT_EQ(tov_common::config::get_socks(), app_proxy);
  EXPECT_EQ(tov_common::config::lookup_option("allow-websocket"), "Y");
}

TEST_F(FetchSocksWsTest, OpenDirectoryIsNotTrusted) {
  serve_application();
  const std::string dir = tov_common::config::ipc_socket_dir(geteuid(), "");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const auto before = local();
  EXPECT_EQ(fetch(), before);
  EXPECT_EQ(local(), before);
}

TEST_F(FetchSocksWsTest, AnswerFromAnotherExecutableIsNotTrusted) {
  serve_application();
  const auto before = local();
  EXPECT_EQ(fetch(PeerRules{ConsoleOwner{}, "/usr/bin/sleep"}), before);
  EXPECT_EQ(local(), before);
}

TEST_F(FetchSocksWsTest, WithoutApplicationTheLocalValuesAnswer) {
  const auto before = local();
  EXPECT_EQ(fetch(), before);
}

}  // namespace
