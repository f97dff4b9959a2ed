// Sessions asked for by launch arguments, links and other windows, and what the logs show of them.
#include "windows_fixture.h"

#include <QLabel>

#include "common/connect.h"
#include "engine/plugins/deep_links_plugin.h"
#include "utils/multi_window_manager.h"

namespace windows_test {
namespace {

using consts::WindowType;

// Gives an empty string while the engine, its root widget or the label is still missing, so a wait
// can poll it from the moment the window is asked for. The label is found by its object name.
QString peersShown(engine::Engine* window) {
  auto label = window && window->rootWidget() ? window->rootWidget()->findChild<QLabel*>("sessionPeers") : nullptr;
  return label ? label->text() : QString();
}

// Built on WindowsTest and not on MainWindowTest, because each test here starts the main window
// itself, with launch arguments or a link of its own.
class LinksTest : public WindowsTest {};

TEST_F(LinksTest, StartArgumentsAndLinksOpenTheirSessionOrTheMainWindow) {
  struct Case {
    QStringList args;
    bool mainShown;
    WindowType kind;
    std::string peer;  // empty: no session window
  };
  // Where two arguments both name a session, the later one counts: "--connect A --file-transfer B"
  // must give a file-transfer window for B. A link without a peer, or --password without a value,
  // must leave only the main window.
  const std::vector<Case> cases = {
      {{"--connect", "123456789"}, false, WindowType::RemoteDesktop, "123456789"},
      {{"kestrio://123456789"}, false, WindowType::RemoteDesktop, "123456789"},
      {{"kestrio://"}, true, WindowType::RemoteDesktop, ""},
      {{"kestrio://config/x"}, true, WindowType::RemoteDesktop, ""},
      {{"--connect", "A", "--file-transfer", "B"}, false, WindowType::FileTransfer, "B"},
      {{"--terminal-admin", "T"}, false, WindowType::Terminal, "T"},
      {{"--password"}, true, WindowType::RemoteDesktop, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(" ").toStdString());
    // SetUp runs once for the whole loop, so the recorded core calls are reset here as well. The
    // main_set_env count below must belong to this case alone.
    control::reset();
    // The windows end with each pass of the loop, which is why every case can expect its session
    // window under id 1.
    Windows windows(c.args);
    ASSERT_TRUE(windows.waitForStart());
    auto& manager = utils::kestrioWinManager(windows.main());
    if (c.peer.empty()) {
      // A bare link raises the main window on its own task: shown first, registered once focused.
      ASSERT_TRUE(Windows::waitFor([&] { return windows.mainWindow().isVisible() && !manager.activeWindows.empty(); }));
      EXPECT_EQ(manager.activeWindows, std::vector<int64_t>{0});
      EXPECT_TRUE(manager.findWindowsByType(c.kind).empty());
      continue;
    }
    ASSERT_TRUE(Windows::waitFor([&] { return manager.findWindowsByType(c.kind).size() == 1; }));
    // The registry can list the window before its page is built, so the label gets a wait of its
    // own.
    ASSERT_TRUE(Windows::waitFor([&] { return peersShown(windows.sub(1)) == QString::fromStdString(c.peer); }));
    EXPECT_FALSE(windows.mainWindow().isVisible());
    EXPECT_EQ(manager.activeWindows, std::vector<int64_t>{1});
    EXPECT_EQ(windows.subParams(1)["type"], static_cast<int>(c.kind));
    EXPECT_EQ(windows.subWindow(1)->size(), QSize(1300, 740));
    bool admin = c.args.contains("--terminal-admin");
    EXPECT_EQ(control::callsOf("main_set_env").size(), admin ? 1u : 0u);
    if (admin) EXPECT_EQ(control::callsOf("main_set_env")[0].values(), nlohmann::json::parse(R"(["IS_TERMINAL_ADMIN","Y"])"));
  }
}

TEST_F(LinksTest, TheStartingLinkAndLaterLinksOpenSessions) {
  // Capturing begins before the window exists, because the initUniLinks line is written during the
  // start-up.
  QtLogCapture logs;
  // The variable must be set before the engine starts, and it is removed once the start-up is
  // through so that windows started later in this process do not find it.
  qputenv("NORVANE_START_LINK", "kestrio://777000777?password=secret-pw");
  Windows windows({});
  ASSERT_TRUE(windows.waitForStart());
  qunsetenv("NORVANE_START_LINK");
  auto& manager = utils::kestrioWinManager(windows.main());
  ASSERT_TRUE(Windows::waitFor([&] { return manager.remoteDesktopWindows.size() == 1; }));
  EXPECT_FALSE(windows.mainWindow().isVisible());
  engine::DeepLinksPlugin::feedLink("kestrio://file-transfer/888000888");
  ASSERT_TRUE(Windows::waitFor([&] { return manager.fileTransferWindows.size() == 1; }));
  EXPECT_EQ(windows.subParams(manager.fileTransferWindows[0])["id"], "888000888");
  // The session must get the real password although the log line checked below shows only the
  // mask.
  EXPECT_EQ(windows.subParams(manager.remoteDesktopWindows[0])["password"], "secret-pw");
  EXPECT_TRUE(logs.text().contains("initUniLinks: kestrio://777000777?password=***"));
  EXPECT_FALSE(logs.text().contains("secret-"));
}

TEST_F(LinksTest, ASubWindowsConnectReachesTheMainWindowWithItsKeysInOrder) {
  Windows windows({"--connect", "111"});
  ASSERT_TRUE(windows.waitForStart());
  ASSERT_TRUE(Windows::waitFor([&] { return windows.sub(1) && peersShown(windows.sub(1)) == "111"; }));
  QtLogCapture logs;
  common::ConnectOptions options;
  options.isFileTransfer = true;
  options.password = "secret-pw";
  options.isSharedPassword = true;
  options.connToken = "secret-tok";
  // The id is cleaned on the way: "222 333/r" loses its space and its "/r" and arrives as "222333"
  // with forceRelay true, which the options never set.
  ASSERT_TRUE(finish(common::connect(*windows.sub(1), nullptr, "222 333/r", options)));
  auto& manager = utils::kestrioWinManager(windows.main());
  ASSERT_TRUE(Windows::waitFor([&] { return manager.fileTransferWindows.size() == 1; }));
  EXPECT_TRUE(logs.text().contains(
      R"([Main] call connect with args {"id":"222333","isFileTransfer":true,"isViewCamera":false,"isTerminal":false,)"
      R"("isTcpTunneling":false,"isRDP":false,"password":"***","isSharedPassword":true,"forceRelay":true,"connToken":"***"})"
      R"( from window 1)"))
      << logs.text().toStdString();
  auto params = windows.subParams(manager.fileTransferWindows[0]);
  EXPECT_EQ(params["password"], "secret-pw");
  EXPECT_EQ(params["connToken"], "secret-tok");
  EXPECT_EQ(params["isSharedPassword"], true) << "a shared address-book password stays marked shared";
  EXPECT_EQ(params["forceRelay"], true) << "the core took the relay mark off the id";
  // The new window logs its own launch arguments during its start-up. Waiting for that line makes
  // the check below cover it too; both secrets begin with "secret-", so one search finds either.
  ASSERT_TRUE(Windows::waitFor([&] { return logs.text().contains("launch args: multi_window, 2"); }));
  EXPECT_FALSE(logs.text().contains("secret-"));
}

TEST_F(LinksTest, TheConnectionManagerHandsEveryLinkToTheCore) {
  Windows windows({"--cm"});
  ASSERT_TRUE(Windows::waitFor([&] { return !control::callsOf("cm_get_config").empty(); }));
  QtLogCapture logs;
  // The link is fed again on every poll, so more than one may reach the core. That is why only the
  // first recorded call is compared and no count is expected.
  ASSERT_TRUE(Windows::waitFor([&] {
    // The subscription comes at the end of the start-up; links before it are not seen.
    engine::DeepLinksPlugin::feedLink("kestrio://123?password=secret-pw");
    return !control::callsOf("send_url_scheme").empty();
  }));
  // The core gets the link whole, password included, and this window opens no session for it; the
  // mask applies to the log only.
  EXPECT_EQ(control::callsOf("send_url_scheme")[0].values()[0], "kestrio://123?password=secret-pw");
  EXPECT_TRUE(utils::kestrioWinManager(windows.main()).remoteDesktopWindows.empty());
  EXPECT_TRUE(logs.text().contains("password=***"));
  EXPECT_FALSE(logs.text().contains("secret-"));
}

}  // namespace
}  // namespace windows_test
