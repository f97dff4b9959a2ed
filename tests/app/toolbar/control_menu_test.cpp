// The Control menu: which actions a session gets and what each sends.
#include <QClipboard>
#include <QGuiApplication>

#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/shared_state.h"
#include "desktop/widgets/remote_toolbar/control_list.h"
#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/ffi_model.h"
#include "menu_fixture.h"

using namespace toolbar_test;

namespace {

// Reduces menu entries to plain strings, with a divider as "---", so that one comparison covers
// content, order and dividers and a failure prints both lists. The tests below use it on the
// generated list; others open the real menu, press an entry and read what was sent.
std::vector<std::string> labels(const std::vector<toolbar::TTextMenu>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.isDivider ? "---" : e.label);
  return out;
}

// One line of the table below. The rows hold untranslated keys, which the test translates when
// comparing, so the table does not depend on the language in use.
struct ControlCase {
  const char* name;
  PeerShape peer;
  size_t sessionsWithPeer = 1;
  std::vector<std::string> rows;  // keys; "---" a divider, "Terminal" the terminal entry
};

TEST_F(MenuTest, TheControlListFollowsThePeerAndTheSession) {
  // This block is the same in all the cases, whatever the peer permits; only the rows before and
  // after it change.
  const std::vector<std::string> connect = {"Transfer file", "View camera", "Terminal", "TCP tunneling", "Note", "---"};
  // Puts the shared block between a case's own first and last rows. For the view-only Android peer
  // that is 1 + 6 + 2 = 9 rows, the divider counted.
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), connect.begin(), connect.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Neighbouring cases are meant to be compared. The first has no "keyboard" permission and still
  // shows the keyboard rows, so a missing entry counts as allowed; the second sets it to false and
  // loses six rows, among them Insert Lock and Switch Sides. "Block user input" stands only in the
  // Windows cases.
  const std::vector<ControlCase> cases = {
      {"windows without SAS, no keyboard entry in the map", {},
       1, with({"Request Elevation", "OS Password", "Send clipboard keystrokes"},
               {"Restart remote device", "Insert Lock", "Block user input", "Switch Sides", "Refresh", "Take screenshot"})},
      {"keyboard false hides every keyboard row", {.permissions = {{"keyboard", false}}},
       1, with({}, {"Restart remote device", "Refresh", "Take screenshot"})},
      {"SAS swaps elevation for Ctrl+Alt+Del", {.sas = true},
       1, with({"OS Password", "Send clipboard keystrokes"},
               {"Insert Ctrl + Alt + Del", "Restart remote device", "Insert Lock", "Block user input", "Switch Sides",
                "Refresh", "Take screenshot"})},
      {"a second session hides Switch Sides", {.sas = true},
       2, with({"OS Password", "Send clipboard keystrokes"},
               {"Insert Ctrl + Alt + Del", "Restart remote device", "Insert Lock", "Block user input", "Refresh",
                "Take screenshot"})},
      {"headless Linux shows OS Account", {.platform = "Linux", .additions = {{"headless", true}}},
       1, with({"OS Account", "Send clipboard keystrokes"},
               {"Insert Ctrl + Alt + Del", "Restart remote device", "Insert Lock", "Switch Sides", "Refresh",
                "Take screenshot"})},
      {"no version: no Refresh, no Switch Sides", {.platform = "Mac OS", .version = ""},
       1, with({"OS Password", "Send clipboard keystrokes"}, {"Restart remote device", "Insert Lock", "Take screenshot"})},
      {"view-only Android peer", {.platform = "Android", .viewOnly = true},
       1, with({"OS Password"}, {"Refresh", "Take screenshot"})},
      {"restart and block input refused", {.permissions = {{"restart", false}, {"block_input", false}}},
       1, with({"Request Elevation", "OS Password", "Send clipboard keystrokes"},
               {"Insert Lock", "Switch Sides", "Refresh", "Take screenshot"})},
      {"old peer: no Switch Sides", {.version = "1.1.9"},
       1, with({"Request Elevation", "OS Password", "Send clipboard keystrokes"},
               {"Restart remote device", "Insert Lock", "Block user input", "Refresh", "Take screenshot"})},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    shape(c.peer);
    if (c.sessionsWithPeer != 1) {
      standin::control::script("peer_get_sessions_count", standin::Answer{c.sessionsWithPeer});
    }
    std::vector<std::string> expected;
    for (const std::string& key : c.rows) {
      // The "(beta)" suffix is added after translation, so it is no part of the translated key.
      expected.push_back(key == "---" ? key : key == "Terminal" ? tr("Terminal") + " (beta)" : tr(key));
    }
    EXPECT_EQ(labels(toolbar::toolbarControls(nullptr, kPeer, ffi)), expected);
    // Sets the session count back to 1, so the case with two sessions does not hide Switch Sides
    // in the cases after it.
    standin::control::script("peer_get_sessions_count", standin::Answer{1});
  }
  const auto counts = argsOf("peer_get_sessions_count");
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back()[1], 0) << "the core's index of a remote-desktop session";
}

TEST_F(MenuTest, ACameraSessionGetsRefreshAndScreenshotAtMost) {
  // SAS is switched on so that a remote-desktop session with this peer would offer Ctrl+Alt+Del;
  // the camera session must still leave it out.
  shape({.sas = true});
  ffi->connType = models::ConnType::viewCamera;
  EXPECT_EQ(labels(toolbar::toolbarControls(nullptr, kPeer, ffi)),
            (std::vector<std::string>{tr("Refresh"), tr("Take screenshot")}));
  // With this answer from the core the screenshot row goes as well, and Refresh is all that
  // remains.
  standin::control::script("session_get_common_sync", standin::Answer{"false"});
  EXPECT_EQ(labels(toolbar::toolbarControls(nullptr, kPeer, ffi)), (std::vector<std::string>{tr("Refresh")}));
  ffi->connType = models::ConnType::defaultConn;
}

TEST_F(MenuTest, TheMenuShowsTheListInOrderAndIsBuiltAgainAtEachOpening) {
  shape({});
  openMenu("controlMenu");
  std::vector<std::string> expected;
  // The expected entries come from the same function the list tests check, so this test looks only
  // at whether the menu shows them all and in the same order. Dividers are skipped because they
  // have no "control:" name to be found by.
  for (const auto& e : toolbar::toolbarControls(nullptr, kPeer, ffi)) {
    if (!e.isDivider) expected.push_back(e.label);
  }
  EXPECT_EQ(shownEntries("control:"), expected);
  ffi->ffiModel->setPermissions({{"keyboard", false}});
  openMenu("controlMenu");
  EXPECT_EQ(entry("control:" + tr("Insert Lock")), nullptr) << "the permission went between two openings";
  // Refresh does not depend on the keyboard permission. Finding it shows that the menu did open,
  // so the missing Insert Lock is due to the permission and not to an empty menu.
  EXPECT_NE(entry("control:" + tr("Refresh")), nullptr);
}

TEST(CoreConnTypeIndex, TheCoreCountsTerminalBeforeCamera) {
  // The numbers are written out instead of being cast from the enum, so reordering ConnType cannot
  // change both sides of the comparison at once.
  const std::vector<std::pair<models::ConnType, int32_t>> kinds = {
      {models::ConnType::defaultConn, 0}, {models::ConnType::fileTransfer, 1}, {models::ConnType::portForward, 2},
      {models::ConnType::rdp, 3},         {models::ConnType::terminal, 4},     {models::ConnType::viewCamera, 5}};
  for (const auto& [kind, index] : kinds) EXPECT_EQ(models::coreConnTypeIndex(kind), index) << models::connTypeText(kind);
}

// Three entries must give three widgets: two dividers in a row are neither merged nor turned into
// menu items.
TEST_F(MenuTest, DividersInARowStayOneLineEach) {
  const std::vector<toolbar::TTextMenu> entries = {toolbar::dividerEntry(), toolbar::dividerEntry(),
                                                   {.label = "plain"}};
  std::vector<QWidget*> widgets = remote_toolbar::textEntryWidgets(ffi, entries, "");
  ASSERT_EQ(widgets.size(), 3u);
  EXPECT_EQ(dynamic_cast<remote_toolbar::ToolbarMenuItem*>(widgets[0]), nullptr);
  EXPECT_EQ(dynamic_cast<remote_toolbar::ToolbarMenuItem*>(widgets[1]), nullptr);
  auto plain = dynamic_cast<remote_toolbar::ToolbarMenuItem*>(widgets[2]);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->isEnabled()) << "an entry without an action is disabled";
  // No menu takes these widgets in, so the test deletes them itself.
  for (QWidget* w : widgets) delete w;
}

// Records, where the window meets the platform, the calls this window sends to the main window.
class ControlPressTest : public MenuTest {
 protected:
  // The base fixture runs first because the handler needs its window. The handler is set on the
  // host's end of the inter-window channel, where it receives calls in place of the main window.
  void SetUp() override {
    MenuTest::SetUp();
    utils::launchState(window()).currentDesktopType = consts::DesktopType::remote;
    engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          // The call wraps another one: its arguments hold the inner method's name and that
          // method's own arguments. A call lacking either part is not recorded.
          const engine::EncodableValue* method = call.arguments.find("method");
          const engine::EncodableValue* argument = call.arguments.find("arguments");
          if (method && method->asString() && argument) {
            requests.push_back({*method->asString(), utils::fromArgument(*argument).dump()});
          }
          // Answers the unrecorded calls too, so that the sender is not left waiting for a result.
          result.success();
        });
  }
  // Opens the menu anew for each press, so the entry reflects the state at that moment. The key is
  // the label as shown, already translated and with any suffix.
  void press(const std::string& key) {
    openMenu("controlMenu");
    choose("control:" + key);
  }
  // The inner method's name and its arguments as JSON text, in order of arrival.
  std::vector<std::pair<std::string, std::string>> requests;
};

TEST_F(ControlPressTest, TheSessionKindsConnectWithOneFlagAndTheToken) {
  shape({});
  // The expected token is built from the first eight characters of the session id, which ties the
  // new connection to the session it was opened from.
  const std::string token = "token-" + sessionText().substr(0, 8);
  const std::vector<std::pair<std::string, const char*>> kinds = {{tr("Transfer file"), "isFileTransfer"},
                                                                  {tr("View camera"), "isViewCamera"},
                                                                  {tr("Terminal") + " (beta)", "isTerminal"},
                                                                  {tr("TCP tunneling"), "isTcpTunneling"}};
  for (const auto& [label, flag] : kinds) {
    SCOPED_TRACE(flag);
    // Emptied before each press, so that a request left from the previous kind cannot satisfy the
    // wait.
    requests.clear();
    press(label);
    ASSERT_TRUE(test_support::pumpUntil([&] { return !requests.empty(); }, 2s));
    EXPECT_EQ(requests.back().first, "connect");
    const nlohmann::json sent = nlohmann::json::parse(requests.back().second);
    // Exactly one flag may be true and the others must be sent as false. For the Terminal entry
    // isTerminal is true and the other four are false; isRDP is false for all four entries.
    for (const char* other : {"isFileTransfer", "isViewCamera", "isTerminal", "isTcpTunneling", "isRDP"}) {
      EXPECT_EQ(sent[other], std::string(other) == flag) << other;
    }
    EXPECT_EQ(sent["connToken"], token);
    EXPECT_EQ(sent["id"], kPeer);
  }
}

TEST_F(ControlPressTest, KeySequencesAndInputBlockingReachThePeer) {
  shape({.sas = true});
  press(tr("Insert Ctrl + Alt + Del"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_ctrl_alt_del") == 1; }));
  press(tr("Insert Lock"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_lock_screen") == 1; }));

  // Other options pass through the same toggle operation, so only the input-blocking ones are
  // kept. The search for "block-input" also finds "unblock-input", which contains it, so both
  // directions are collected in order.
  auto toggles = [&] {
    std::vector<std::string> out;
    for (const auto& a : argsOf("session_toggle_option")) {
      const std::string v = a[1].get<std::string>();
      if (v.find("block-input") != std::string::npos) out.push_back(v);
    }
    return out;
  };
  press(tr("Block user input"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return toggles().size() == 1; }));
  EXPECT_TRUE(shared_state::BlockInputState.find(window(), kPeer).get());
  openMenu("controlMenu");
  ASSERT_NE(findAs<QLabel>(entry("control:" + tr("Unblock user input"))), nullptr) << "the label follows the blocked flag";
  // Changes the flag from outside while the menu stays open, without a press, to see whether the
  // entry follows it.
  shared_state::BlockInputState.find(window(), kPeer).set(false);
  // The entry may be built anew: its label is looked up at each check.
  ASSERT_TRUE(test_support::pumpUntil([&] {
    // The entry is named after a label, and which one depends on when it was built. Both names are
    // tried, and the visible text then decides.
    QWidget* shown = entry("control:" + tr("Unblock user input"));
    if (!shown) shown = entry("control:" + tr("Block user input"));
    QLabel* label = shown ? findAs<QLabel>(shown) : nullptr;
    return label && label->text().toStdString() == tr("Block user input");
  })) << "an open menu follows the flag";
  shared_state::BlockInputState.find(window(), kPeer).set(true);
  test_support::pumpFor(50ms);
  QWidget* unblock = nullptr;
  ASSERT_TRUE(test_support::pumpUntil(
      [&] { return (unblock = entry("control:" + tr("Unblock user input"))) != nullptr; }))
      << "an open menu follows the flag";
  // Clicked directly, because press() would open the menu again and no longer test the entry of
  // the menu that was already open.
  QTest::mouseClick(unblock, Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return toggles().size() == 2; }));
  EXPECT_EQ(toggles(), (std::vector<std::string>{"block-input", "unblock-input"}));
}

TEST_F(ControlPressTest, AScreenshotOfAllDisplaysIsRefusedAndAPendingOneDisablesTheEntry) {
  shape({});
  // An index of -1 stands for all displays together. The press must then end in a message box and
  // send no screenshot request.
  ffi->ffiModel->pi->currentDisplay = -1;
  press(tr("Take screenshot"));
  // The tag is put together from the same parts as the expected message, so finding a dialog under
  // it proves that this very message is open.
  const std::string tag = common::msgBoxTag(ffi->sessionId, "custom-nook-nocancel-hasclose-info", "Take screenshot",
                                            "screenshot-merged-screen-not-supported-tip", "");
  EXPECT_TRUE(test_support::pumpUntil([&] { return ffi->dialogManager().existing(tag); }))
      << ::testing::PrintToString(callNames());
  EXPECT_EQ(count("session_take_screenshot"), 0u);
  // Closes the message so that it is not in the way of the next press.
  ffi->dialogManager().dismissAll();

  ffi->ffiModel->pi->currentDisplay = 1;
  // Created before the press, so that the timer started by the press runs on this clock and the
  // test need not wait in real time.
  engine::ManualClock clock;
  press(tr("Take screenshot"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_take_screenshot") == 1; }));
  EXPECT_EQ(argsOf("session_take_screenshot").back()[1], 1);
  // The entry is looked at right after the request and again at 29 s, and must be disabled both
  // times. The menu is closed in between so that the second look sees a fresh one.
  for (int round = 0; round < 2; ++round) {
    openMenu("controlMenu");
    remote_toolbar::ToolbarMenuItem* pending = nullptr;
    test_support::pumpUntil([&] { return (pending = entry("control:" + tr("Taking screenshot") + " ...")) != nullptr; });
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->isEnabled());
    closeMenus();
    if (round == 0) {
      clock.advance(29s);
      test_support::pumpFor(20ms);
    }
  }
  // 29 s + 1 s reaches the 30 s limit, after which the entry must offer a screenshot again
  // although no result has come.
  clock.advance(1s);
  test_support::pumpFor(20ms);
  openMenu("controlMenu");
  EXPECT_NE(entry("control:" + tr("Take screenshot")), nullptr) << "30 s later";
  choose("control:" + tr("Take screenshot"));
  ASSERT_TRUE(ffi->ffiModel->screenshotTimer);
  // The clock is not moved after the second press, so only this event can end the timer. A failed
  // screenshot counts as a result too.
  push(*ffi, standin::SessionEvent{R"({"name":"screenshot","msg":"failed"})"});
  EXPECT_TRUE(test_support::pumpUntil([&] { return !ffi->ffiModel->screenshotTimer; })) << "the result arrived";
}

TEST_F(ControlPressTest, TheOsPasswordIsTypedWhenStoredElseTheLogInFormOpens) {
  shape({.platform = "Linux"});
  press(tr("OS Password"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogButton("OK") != nullptr; }))
      << "no stored password: the password dialog";
  EXPECT_EQ(count("session_input_os_password"), 0u);
  // The dialog is cancelled, so nothing is stored and the second half starts without a dialog in
  // front of the menu.
  dialogButton("Cancel")->click();
  test_support::pumpFor(50ms);

  // From here on the option lookup returns a password, so the same menu entry must send it to the
  // session at once.
  standin::control::script("session_get_option", standin::Answer{"secret"});
  press(tr("OS Password"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_input_os_password") == 1; }));
  EXPECT_EQ(argsOf("session_input_os_password").back()[1], "secret");
}

TEST_F(ControlPressTest, TypingTheClipboardSendsItsTextAndNothingWhenEmpty) {
  shape({.platform = "Mac OS"});
  QGuiApplication::clipboard()->clear();
  press(tr("Send clipboard keystrokes"));
  // An empty clipboard must send nothing, so a fixed time is pumped in place of waiting for a
  // call. The count of 1 further down then belongs to the second press alone.
  test_support::pumpFor(100ms);
  EXPECT_EQ(count("session_input_string"), 0u);
  QGuiApplication::clipboard()->setText("hello peer");
  press(tr("Send clipboard keystrokes"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_input_string") == 1; }));
  EXPECT_EQ(argsOf("session_input_string").back()[1], "hello peer");
}

}  // namespace
