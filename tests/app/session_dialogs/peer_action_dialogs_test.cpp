// The peer's OS account, restarting the peer, switching sides and choosing a Windows session.
#include <QComboBox>

#include "common/widgets/dialog/peer_account_dialogs.h"
#include "common/widgets/dialog/restart_remote_device_dialog.h"
#include "common/widgets/dialog/switch_sides_dialog.h"
#include "common/widgets/dialog/windows_sessions_dialog.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "models/ffi_model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "session_dialogs_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;
using kestrio::standin::Failure;

namespace {

// Works the peer dialogs with simulated keys and clicks and checks what reaches the bridge. A test
// spawns a dialog coroutine, or dispatches the session event that opens one, pumps until its field
// or text appears, acts on it, and pumps again until the dialog is gone or a call is recorded.
// Options are set up and read back through the bridge of the same window and session. Recorded
// calls add up over a test, so a test that opens a dialog more than once compares with an earlier
// count or expects the sum.
class PeerActionDialogsTest : public SessionDialogsTest {
 protected:
  bridge::KestrioImpl& bind() { return models::platformFFI(window()).ffiBind(); }
  void store(const std::string& key, const std::string& value) {
    run(bind().sessionPeerOption(ffi->sessionId, key, value));
  }
  std::optional<std::string> stored(const std::string& key) {
    // The coroutine takes copies of the id, key and result pointer as parameters because these
    // live in its frame, while captures would die with the temporary lambda. An empty optional
    // means never stored, which differs from a stored empty string.
    auto value = std::make_shared<std::optional<std::string>>();
    run([](bridge::KestrioImpl& b, QUuid id, std::string k,
           std::shared_ptr<std::optional<std::string>> out) -> QCoro::Task<> {
      *out = co_await b.sessionGetOption(id, k);
    }(bind(), ffi->sessionId, key, value));
    return *value;
  }
  // Opens the dialog; answers how often its close callback ran.
  std::shared_ptr<int> osPassword(bool login, std::optional<std::string> given) {
    // Shared with the callback, so the counter outlives this helper and the dialog can still raise
    // it later.
    auto closes = std::make_shared<int>(0);
    engine::spawn(dialog::showSetOSPassword(ffi->sessionId, login, dialogs(), std::move(given), [closes] { ++*closes; }));
    // EXPECT, because the fatal ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(waitFor([&] { return edit("password") != nullptr; }));
    return closes;
  }
};

TEST_F(PeerActionDialogsTest, OsPasswordIsTypedOnlyWithLoginAndATrimmedPassword) {
  struct Case {
    std::string name;
    bool login;
    std::string typed;
    bool autoLoginOn;
    bool typedOnPeer;
  };
  const std::vector<Case> cases = {
      {"menu with a password", true, " pw ", true, true},
      {"menu with blanks", true, "   ", true, false},
      {"edit icon", false, "pw", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from a ticked box again, as the last case leaves the option empty.
    store("auto-login", "Y");
    const size_t typedBefore = argsOf("session_input_os_password").size();
    auto closes = osPassword(c.login, std::string());
    EXPECT_TRUE(box("autoLogin")->isChecked());
    // The box starts ticked, so a single click turns it off.
    if (!c.autoLoginOn) box("autoLogin")->click();
    type("password", QString::fromStdString(c.typed));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return *closes == 1; }));
    // Three blanks trim to an empty password: it is still stored, but nothing is typed on the
    // peer.
    const std::string trimmedPassword = QString::fromStdString(c.typed).trimmed().toStdString();
    EXPECT_EQ(stored("os-password"), trimmedPassword);
    // Off is stored as an empty string, so a reader must not look for N.
    EXPECT_EQ(stored("auto-login"), c.autoLoginOn ? "Y" : "") << "never N";
    const std::vector<nlohmann::json> typedOnPeer = argsOf("session_input_os_password");
    ASSERT_EQ(typedOnPeer.size(), typedBefore + (c.typedOnPeer ? 1 : 0));
    // Argument 0 is the session id, so the password is argument 1.
    if (c.typedOnPeer) EXPECT_EQ(typedOnPeer.back()[1], trimmedPassword);
  }
}

TEST_F(PeerActionDialogsTest, OsPasswordReadsTheStoredOneAndCancelRunsTheCallback) {
  store("os-password", "kept");
  // An explicitly stored empty value means off; a peer without the option would start with the box
  // ticked.
  store("auto-login", "");
  // No password given makes the dialog fetch the stored one; an empty string would count as given.
  auto closes = osPassword(false, std::nullopt);
  EXPECT_EQ(edit("password")->text(), "kept");
  EXPECT_FALSE(box("autoLogin")->isChecked()) << "the empty text starts it off";
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return *closes == 1 && entries().empty(); }));
  EXPECT_EQ(stored("os-password"), "kept");
}

TEST_F(PeerActionDialogsTest, AutoLoginStartsOnForAFreshPeerAndStaysOffOnceUnticked) {
  ASSERT_EQ(stored("auto-login"), std::nullopt) << "never stored";
  // Round one finds no option, starts ticked, and the click stores an empty string. Round two
  // reads that empty string, starts unticked and stores it again without a click.
  for (const bool firstOpen : {true, false}) {
    SCOPED_TRACE(firstOpen ? "first open" : "after unticking");
    auto closes = osPassword(false, std::string());
    EXPECT_EQ(box("autoLogin")->isChecked(), firstOpen);
    if (firstOpen) box("autoLogin")->click();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return *closes == 1 && entries().empty(); }));
    EXPECT_EQ(stored("auto-login"), "");
  }
}

TEST_F(PeerActionDialogsTest, OsAccountStoresBothFieldsTrimmed) {
  store("os-username", "ann");
  engine::spawn(dialog::showSetOSAccount(ffi->sessionId, dialogs()));
  ASSERT_TRUE(waitFor([&] { return edit("username") != nullptr; }));
  EXPECT_EQ(edit("username")->text(), "ann");
  EXPECT_EQ(edit("password")->text(), "") << "absent: empty";
  // The keys land after the stored text: "ann" becomes "ann x ", and trimming drops only the outer
  // blank, giving "ann x".
  type("username", " x ");
  type("password", " pw ");
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  EXPECT_EQ(stored("os-username"), "ann x");
  EXPECT_EQ(stored("os-password"), "pw");
}

TEST_F(PeerActionDialogsTest, RestartAsksWithThePeersNameAndCancelSendsNothing) {
  applyPeerInfo(*ffi, peerInfo(R"([{"x":0,"y":0,"width":800,"height":600}])"));
  engine::spawn(dialog::showRestartRemoteDevice(*ffi->ffiModel->pi, "123", ffi->sessionId, dialogs()));
  const QString expected = qtr("Are you sure you want to restart") + " \nann@box(123) ?";
  ASSERT_TRUE(waitFor([&] { return shows(expected); }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  // A call that should not happen gives nothing to wait for, so the loop gets some time in which a
  // wrong one would be recorded.
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(argsOf("session_restart_remote_device").empty());
  // Confirming the same dialog shows that the silence above came from cancelling and not from a
  // call that is never made.
  engine::spawn(dialog::showRestartRemoteDevice(*ffi->ffiModel->pi, "123", ffi->sessionId, dialogs()));
  ASSERT_TRUE(waitFor([&] { return shows(expected); }));
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return argsOf("session_restart_remote_device").size() == 1; }));
}

TEST_F(PeerActionDialogsTest, SwitchSidesClosesTheTabOnlyAfterTheSwitch) {
  UiLog log;
  // Makes the bridge call fail, so the dialog has to close while the tab stays open.
  control::script("session_switch_sides", Failure{"E", "refused", nullptr});
  engine::spawn(dialog::showConfirmSwitchSidesDialog(ffi->sessionId, "123", dialogs()));
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Please confirm if you want to share your desktop?")); }));
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); })) << "a failing switch closes the dialog";
  EXPECT_TRUE(tabOpen()) << "the sides did not switch";
  EXPECT_TRUE(log.contains("Failed to switch sides"));

  control::script("session_switch_sides", Answer{nullptr});
  engine::spawn(dialog::showConfirmSwitchSidesDialog(ffi->sessionId, "123", dialogs()));
  ASSERT_TRUE(waitFor([&] { return top() != nullptr; }));
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
  // The refused call and the accepted one are both on record.
  EXPECT_EQ(argsOf("session_switch_sides").size(), 2u);
}

TEST_F(PeerActionDialogsTest, WindowsSessionsSendTheFirstSidOfAName) {
  // The session list travels as JSON text inside the event, not as a nested array.
  dispatch(*ffi, {{"name", "set_multiple_windows_session"},
                  {"windows_sessions", R"([{"sid":"1","name":"Console"},{"sid":"2","name":"RDP"},)"
                                       R"({"sid":"3","name":"RDP"}])"}});
  ASSERT_TRUE(waitFor([&] { return named("sessions") != nullptr; }));
  EXPECT_TRUE(shows(qtr("Multiple Windows sessions found")));
  EXPECT_EQ(dialogButtons(), QStringList{qtr("Connect")}) << "no Cancel";
  key(Qt::Key_Return);
  key(Qt::Key_Escape);
  EXPECT_NE(top(), nullptr) << "Enter and Esc do nothing";
  auto* combo = dynamic_cast<setting_widgets::ComboBox*>(named("sessions"));
  ASSERT_NE(combo, nullptr);
  // Index 2 is the second RDP entry, with sid 3. The choice is resolved by name and the first RDP
  // has sid 2, so 2 is what gets sent.
  combo->choose(2);
  press(qtr("Connect"));
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_send_selected_session_id").empty(); }));
  EXPECT_EQ(sent("session_send_selected_session_id"), (std::vector<nlohmann::json>{{"2"}}));
  EXPECT_TRUE(entries().empty());
}

TEST_F(PeerActionDialogsTest, AnEmptyOrBrokenSessionListShowsNothing) {
  // An empty array, text that does not parse, and valid JSON that is an object instead of an
  // array.
  for (const std::string list : {"[]", "not json", R"({"sid":"1"})"}) {
    SCOPED_TRACE(list);
    UiLog log;
    dispatch(*ffi, {{"name", "set_multiple_windows_session"}, {"windows_sessions", list}});
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(log.contains("Windows sessions"));
  }
  // An entry without a sid keeps its place with an empty string, so both lists stay equally long
  // and one index fits both.
  EXPECT_EQ(dialog::windowsSessions(R"([{"sid":"a","name":"A"},{"name":"B"}])"),
            (std::pair<std::vector<std::string>, std::vector<std::string>>{{"a", ""}, {"A", "B"}}));
}

}  // namespace
