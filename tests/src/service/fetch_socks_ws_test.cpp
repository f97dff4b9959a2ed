/*
 * Fetches the proxy and websocket settings from an application's main endpoint and checks when the
 * answer is adopted and when the local values stand. In the simpler fixture, server and client
 * share one io_context, so running the fetch also drives the answering side. The derived fixture
 * instead forks a peer that drops to another user, because the check looks at the uid behind the
 * socket. An adopted answer changes configuration held for the whole process, so the refusal tests
 * compare with values read just before the fetch, not with fixed ones.
 */
#include "ipc/fetch_socks_ws.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "config/options.h"
#include "config/paths.h"
#include "config/proxy.h"
#include "ipc/bind_server.h"
#include "ipc/send_data.h"
#include "service_test_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace asio = boost::asio;
using namespace libkestrio::ipc;
using namespace std::chrono_literals;
using service_test::run_until_done;
using tov_common::config::Socks5Server;

// The application's main endpoint, served by this process: answers SocksWs with its settings.
asio::awaitable<void> answer_socks_ws(IpcConnection& connection, const Data& answer) {
  ReceiveResult request = co_await receive_data(connection);
  if (std::holds_alternative<Data>(request)) co_await send_data(connection, answer);
  // The result is ignored: this second receive keeps the connection open until the client closes
  // it, so the answer is not cut off by the connection being destroyed.
  request = co_await receive_data(connection);
}

asio::awaitable<void> accept_and_answer(asio::local::stream_protocol::acceptor& acceptor,
                                        const Data& answer) {
  IpcConnection connection(co_await acceptor.async_accept(asio::use_awaitable));
  co_await answer_socks_ws(connection, answer);
}

// Serves the answer once on the bound socket as the user: it listens only after dropping root,
// so that the connecting side sees that user as its peer. Returns once it listens; exits 0
// when the exchange is over.
pid_t fork_answering_peer(int bound_fd, uid_t user, const Data& answer) {
  int ready[2];
  if (pipe(ready) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    close(ready[0]);
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (setgid(user) != 0 || setuid(user) != 0 || listen(bound_fd, 1) != 0) _exit(4);
    // Sent only after listen has succeeded, so a parent woken by this byte can connect without
    // being refused.
    if (write(ready[1], "x", 1) != 1) _exit(5);
    asio::io_context io;
    asio::local::stream_protocol::acceptor acceptor(io, asio::local::stream_protocol(), bound_fd);
    asio::co_spawn(io, accept_and_answer(acceptor, answer), asio::detached);
    // run_for returns early once the exchange leaves no work, and the context then counts as
    // stopped. If the five seconds run out first it is not stopped, and the child exits 6.
    io.run_for(5s);
    _exit(io.stopped() ? 0 : 6);
  }
  // With the parent's write end closed, a child that dies before writing wakes the poll by hangup
  // instead of costing the full five seconds. The poll result is not checked; such a failure shows
  // in the child's exit status.
  close(ready[1]);
  pollfd wait{ready[0], POLLIN, 0};
  poll(&wait, 1, 5000);
  close(ready[0]);
  return pid;
}

class FetchSocksWsTest : public ::testing::Test {
 protected:
  service_test::ServiceEnvironment environment;
  asio::io_context context{1};
  std::optional<Listener> listener;
  // Kept in the fixture because the answering coroutine holds only a reference to it. It is
  // declared after the context, so it is destroyed before the context it uses.
  std::optional<IpcConnection> accepted;
  // Unique, so that it differs from anything an earlier test adopted.
  Socks5Server app_proxy{"127.0.0.1:1080", service_test::unique_app_name(), "secret"};
  Data answer{data::SocksWs{std::pair{std::optional(app_proxy), std::string("Y")}}};

  void serve_application() {
    auto bound = run_until_done(context, bind_server(""));
    ASSERT_TRUE(bound && std::holds_alternative<Listener>(*bound));
    listener.emplace(std::move(std::get<Listener>(*bound)));
    // Accepts a single connection, and the handler runs only while a later call runs the context,
    // which fetch() does.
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
  // The endpoint stays in place; only the directory's mode changes, letting group and others list
  // and enter it. That alone must make the fetch keep the local values.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const auto before = local();
  EXPECT_EQ(fetch(), before);
  EXPECT_EQ(local(), before);
}

TEST_F(FetchSocksWsTest, AnswerFromAnotherExecutableIsNotTrusted) {
  serve_application();
  const auto before = local();
  // The answering process is this test program, so requiring another executable's path makes its
  // otherwise valid answer fail.
  EXPECT_EQ(fetch(PeerRules{ConsoleOwner{}, "/usr/bin/sleep"}), before);
  EXPECT_EQ(local(), before);
}

// Root looking up the main endpoint of the console user, in a directory made for that user.
class UserEndpointTest : public FetchSocksWsTest {
 protected:
  static constexpr uid_t kUser = 65534;
  norvane_test::TempDir console_dir;
  std::filesystem::path console = console_dir.path() / "console";
  std::string dir = tov_common::config::ipc_socket_dir(kUser, "");

  void SetUp() override {
    // Root is needed for the chown calls here and for the forked peer's change of user. A failed
    // assertion skips the test body, but TearDown still runs.
    ASSERT_EQ(geteuid(), 0u);
    std::ofstream(console) << "";
    // The file's owner, not its content, tells who the console user is.
    ASSERT_EQ(chown(console.c_str(), kUser, kUser), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
    set_user_endpoint_lookup(true);
  }
  void TearDown() override {
    // The switch holds for the whole process, so it is turned off again for later tests.
    set_user_endpoint_lookup(false);
    std::filesystem::remove_all(dir);
  }
  // Fetches from the endpoint answered by a process running as the peer user.
  SocksWsSettings fetch_answered_by(uid_t peer) {
    const std::string path = dir + "/ipc";
    // bind fails on an existing path, and one test calls this twice with the same directory.
    std::filesystem::remove(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const pid_t pid = fork_answering_peer(fd, peer, answer);
    // The child keeps its own copy. Closing this one leaves the child as the only holder of the
    // listening socket.
    close(fd);
    // The process list is empty, so the user can only come from the owner of the console file.
    const UserEndpointSources sources{[] { return std::vector<libkestrio::platform::ProcessInfo>{}; },
                                      ConsoleOwner{console}};
    auto settings = run_until_done(context, fetch_socks_ws(sources, PeerRules{})).value();
    const auto status = norvane_test::wait_exit(pid, 5s);
    if (!status) norvane_test::stop_child(pid);
    // Expected for a refused answer too: accept_and_answer finishes when the client closes,
    // whether or not a request came.
    EXPECT_EQ(status, 0);
    return settings;
  }
};

TEST_F(UserEndpointTest, AnswerFromAThirdUserIsNotTrusted) {
  const auto before = local();
  // The refusal is tried first. After an adoption the local values would equal the answer, and a
  // refusal could no longer be told from a success.
  EXPECT_EQ(fetch_answered_by(65533), before);
  EXPECT_EQ(local(), before);
  // The user's own answer on the same endpoint is adopted.
  EXPECT_EQ(fetch_answered_by(kUser), SocksWsSettings(app_proxy, "Y"));
}

TEST_F(FetchSocksWsTest, WithoutApplicationTheLocalValuesAnswer) {
  const auto before = local();
  EXPECT_EQ(fetch(), before);
}

}  // namespace
