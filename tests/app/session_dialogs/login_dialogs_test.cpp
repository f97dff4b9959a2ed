// The message box types that open the session dialogs, the log-in dialogs and the second factor.
#include "session_dialogs_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

class LoginDialogsTest : public SessionDialogsTest {};

TEST_F(LoginDialogsTest, EachTypeOpensItsDialog) {
  struct Case {
    std::string type;
    std::string shownKey;               // a text of the dialog
    QStringList buttons;                // keys, in order
    QStringList present;                // object names of widgets in it
    QStringList absent;
    // Left unset where the table makes no claim about the tag; the check at the end of the round
    // is then skipped.
    std::optional<std::string> tag{};  // after the session id
  };
  const QStringList cancelOk = {"Cancel", "OK"};
  // The log-in types differ in the fields they combine: session-login and session-re-login ask for
  // the account alone, session-login-password adds the connection password, and the two
  // terminal-admin types leave out rememberAccount.
  const std::vector<Case> cases = {
      {"re-input-password", "Text", {"Cancel", "Retry"}, {}, {"password"}},
      {"input-2fa", "enter-2fa-title", cancelOk, {"code"}, {"trustThisDevice"}},
      {"input-password", "verify_kestrio_password_tip", cancelOk, {"password", "rememberPassword"},
       {"username", "rememberAccount"}},
      {"session-login", "login_linux_tip", cancelOk, {"username", "osPassword", "rememberAccount"},
       {"password", "rememberPassword"}},
      {"session-re-login", "login_linux_tip", cancelOk, {"username", "osPassword", "rememberAccount"},
       {"password", "rememberPassword"}},
      {"session-login-password", "login_linux_tip", cancelOk,
       {"username", "osPassword", "rememberAccount", "password", "rememberPassword"}, {}},
      {"terminal-admin-login", "terminal-admin-login-tip", cancelOk, {"username", "osPassword"},
       {"rememberAccount", "password"}},
      {"terminal-admin-login-password", "terminal-admin-login-tip", cancelOk,
       {"username", "osPassword", "password", "rememberPassword"}, {"rememberAccount"}},
      {"wait-remote-accept-nook", "Text", {"Cancel"}, {}, {}},
      {"on-uac", "request_elevation_tip", {"Wait", "Request Elevation"}, {}, {}, "-on-uac"},
      {"on-foreground-elevated", "request_elevation_tip", {"Wait", "Request Elevation"}, {}, {},
       "-on-foreground-elevated"},
      {"wait-uac", "wait_accept_uac_tip", {"OK"}, {}, {}, "-wait-uac"},
      {"elevation-error", "Text", {"Cancel", "Retry"}, {}, {}, "-elevation-error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // What is already open can decide whether a message opens anything: on-uac, for one, is
    // ignored while the wait is up. Waiting for the list to empty also keeps the old dialog's
    // texts and buttons from being taken for those of the new one.
    dialogs().dismissAll();
    ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
    msgbox(c.type);
    ASSERT_TRUE(waitFor([&] { return top() && shows(qtr(c.shownKey)); })) << "no dialog showing " << c.shownKey;
    QStringList buttons;
    for (const QString& b : c.buttons) buttons << qtr(b.toStdString());
    // Comparing whole lists fixes the order of the buttons and also catches one too many.
    EXPECT_EQ(dialogButtons(), buttons);
    for (const QString& name : c.present) EXPECT_NE(named(name), nullptr) << name.toStdString();
    for (const QString& name : c.absent) EXPECT_EQ(named(name), nullptr) << name.toStdString();
    if (c.tag) EXPECT_TRUE(dialogs().existing(sid + *c.tag));
  }
}

TEST_F(LoginDialogsTest, RememberedAccountIsStoredBeforeTheLogInEvenWithAnEmptyOsPassword) {
  // Scripted before the dialog opens, because the dialog takes the first state of its boxes from
  // this answer.
  control::script("session_get_remember", Answer{true});
  msgbox("session-login-password");
  ASSERT_TRUE(waitFor([&] { return box("rememberAccount") && box("rememberAccount")->isChecked(); }));
  EXPECT_TRUE(box("rememberPassword")->isChecked()) << "one core flag seeds both boxes";
  // The system password is left empty on purpose, to see that it is still stored and sent; the
  // blanks around the other two values test the trimming.
  type("username", "  admin ");
  type("password", " secret ");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_login").empty(); }));
  const std::vector<std::string> names = callNames();
  std::vector<std::string> order;
  for (const std::string& name : names) {
    // Keeps just the two calls whose order matters, so other core calls in between do not disturb
    // the comparison. Both options must come before the log-in.
    if (name == "session_peer_option" || name == "session_login") order.push_back(name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"session_peer_option", "session_peer_option", "session_login"}));
  EXPECT_EQ(sent("session_peer_option"),
            (std::vector<nlohmann::json>{{"os-username", "admin"}, {"os-password", ""}}));
  // The arguments are the user name, the system password, the connection password and the remember
  // flag.
  EXPECT_EQ(sent("session_login"), (std::vector<nlohmann::json>{{"admin", "", "secret", true}}));
  EXPECT_TRUE(waitFor([&] { return shows(qtr("Logging in...")); }));
  press(qtr("Cancel"));
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); })) << "Cancel in the loading dialog closes the tab";
}

TEST_F(LoginDialogsTest, AnAccountThatMayNotBeRememberedIsNeverStored) {
  // The core says "remember", but this dialog has no box for the account, so the flag alone must
  // not lead to the account being stored.
  control::script("session_get_remember", Answer{true});
  msgbox("terminal-admin-login");
  ASSERT_TRUE(waitFor([&] { return edit("username") != nullptr; }));
  type("username", "root");
  type("osPassword", "pw");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_login").empty(); }));
  EXPECT_TRUE(argsOf("session_peer_option").empty());
  // The dialog has no connection password field, so the third argument is empty, and the remember
  // flag goes out as false despite the answer scripted above.
  EXPECT_EQ(sent("session_login"), (std::vector<nlohmann::json>{{"root", "pw", "", false}}));
}

TEST_F(LoginDialogsTest, EmptyUsernameShowsUntilTheNextKeystroke) {
  msgbox("session-login");
  ASSERT_TRUE(waitFor([&] { return edit("username") != nullptr; }));
  // A name of blanks counts as empty, since it is trimmed before it is tested.
  type("username", "   ");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Empty Username")); }));
  // The check comes before the log-in call, so a missing name never reaches the core.
  EXPECT_TRUE(argsOf("session_login").empty());
  QTest::keyClicks(edit("username"), "a");
  EXPECT_TRUE(waitFor([&] { return !shows(qtr("Empty Username")); }));
  EXPECT_EQ(edit("username")->text(), "   a") << "the rebuild keeps the typed text";
}

TEST_F(LoginDialogsTest, TickingRememberKeepsTextCursorAndFocus) {
  // The window is active before the dialog is built: the field's delayed focus then lands on it.
  QApplication::setActiveWindow(window().view()->window());
  msgbox("input-password");
  ASSERT_TRUE(waitFor([&] { return top() != nullptr; }));
  // A field can have the keyboard focus only in the active window, so without this the wait for
  // the focus below could not succeed.
  ASSERT_EQ(QApplication::activeWindow(), top()->window());
  ASSERT_TRUE(waitFor([&] { return edit("password") && edit("password")->hasFocus(); }))
      << "the only password field takes the focus";
  type("password", "abcd");
  // Set in the middle of the text: if ticking the box set the text anew, the cursor would jump to
  // the end, at 4, and the check for 2 would fail.
  edit("password")->setCursorPosition(2);
  // Used for the click only. Afterwards the box is looked up again, so the test does not rely on a
  // widget that a rebuild may have replaced.
  QCheckBox* remember = box("rememberPassword");
  ASSERT_NE(remember, nullptr);
  EXPECT_FALSE(remember->isChecked());
  remember->click();
  edit("password")->setFocus();
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(box("rememberPassword")->isChecked());
  EXPECT_EQ(edit("password")->text(), "abcd");
  EXPECT_EQ(edit("password")->cursorPosition(), 2);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_login").empty(); }));
  // The two account fields are not part of this dialog and are sent as empty texts; the tick
  // arrives as the last argument.
  EXPECT_EQ(sent("session_login"), (std::vector<nlohmann::json>{{"", "", "abcd", true}}));
}

TEST_F(LoginDialogsTest, BlankPasswordDoesNothingAndCancelClosesTheTab) {
  for (const bool viaEscape : {false, true}) {
    SCOPED_TRACE(viaEscape ? "Esc" : "Cancel");
    // The first round ends by closing the tab, so the second one needs a new tab with the same key
    // before its message.
    if (!tabOpen()) tabs->add({.key = "123", .label = "123"});
    msgbox("input-password");
    ASSERT_TRUE(waitFor([&] { return edit("password") != nullptr; }));
    type("password", "   ");
    key(Qt::Key_Return);
    // Gives a wrongly accepted password time to be sent or to open the loading dialog, so that the
    // checks for neither have some weight.
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(argsOf("session_login").empty());
    EXPECT_NE(edit("password"), nullptr) << "the dialog stays open";
    EXPECT_FALSE(shows(qtr("Logging in...")));
    if (viaEscape) {
      key(Qt::Key_Escape);
    } else {
      press(qtr("Cancel"));
    }
    EXPECT_TRUE(waitFor([&] { return !tabOpen() && entries().empty(); }));
  }
}

TEST_F(LoginDialogsTest, SecondFactorNeedsSixDigitsAndOffersTrustOnlyWhenAllowed) {
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "trust allowed" : "trust not allowed");
    // The answer has to be in place before the message, as it decides whether the dialog is built
    // with the trust box.
    control::script("session_get_enable_trusted_devices", Answer{allowed});
    msgbox("input-2fa");
    ASSERT_TRUE(waitFor([&] { return edit("code") != nullptr; }));
    EXPECT_EQ(box("trustThisDevice") != nullptr, allowed);
    // The record of calls runs on through both rounds, so the checks count from here and not from
    // zero.
    const size_t before = argsOf("session_send2fa").size();
    type("code", "12345");
    EXPECT_FALSE(button(qtr("OK"))->isEnabled());
    // Enter is a second way to submit and must obey the same rule as the disabled button.
    key(Qt::Key_Return);
    EXPECT_EQ(argsOf("session_send2fa").size(), before) << "Enter does not send an unready code";
    // Typing adds to what is there, so the field now holds 123456 and the sixth digit makes OK
    // available.
    type("code", "6");
    ASSERT_TRUE(waitFor([&] { return button(qtr("OK")) && button(qtr("OK"))->isEnabled(); }));
    if (allowed) box("trustThisDevice")->click();
    button(qtr("OK"))->click();
    ASSERT_TRUE(waitFor([&] { return argsOf("session_send2fa").size() == before + 1; }));
    // The pair is the code and the trust flag, which is true only in the round where the box was
    // offered and ticked.
    EXPECT_EQ(sent("session_send2fa").back(), (nlohmann::json{"123456", allowed}));
    EXPECT_TRUE(waitFor([&] { return shows(qtr("Logging in...")); }));
  }
}

TEST_F(LoginDialogsTest, WrongPasswordRetriesOnEnterAndCancelClosesTheTab) {
  msgbox("re-input-password", "Wrong Password", "Wrong Password");
  ASSERT_TRUE(waitFor([&] { return button(qtr("Retry")) != nullptr; }));
  // Enter does what Retry does: it leads back to the dialog with the password field.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return edit("password") != nullptr; }));
  EXPECT_EQ(entries().size(), 1u) << "the retry replaces the box";
  // The same message comes again while the password dialog is open, as after a second wrong try,
  // and must bring the box with Retry back.
  msgbox("re-input-password", "Wrong Password", "Wrong Password");
  ASSERT_TRUE(waitFor([&] { return button(qtr("Retry")) != nullptr; }));
  press(qtr("Cancel"));
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
}

TEST_F(LoginDialogsTest, NoLogLineHoldsTheSecrets) {
  // Created before the first dialog, so that the log-in and the second factor both fall within
  // what it collects.
  UiLog log;
  msgbox("session-login-password");
  ASSERT_TRUE(waitFor([&] { return edit("username") != nullptr; }));
  type("username", "admin");
  // The three secrets differ, so the text printed with a failure tells which field it came from.
  type("osPassword", "os-secret-1");
  type("password", "conn-secret-2");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_login").empty(); }));
  msgbox("input-2fa");
  ASSERT_TRUE(waitFor([&] { return edit("code") != nullptr; }));
  type("code", "918273");
  // Enter submits here because the code has all six digits.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_send2fa").empty(); }));
  for (const char* secret : {"os-secret-1", "conn-secret-2", "918273"}) EXPECT_FALSE(log.contains(secret)) << secret;
}

}  // namespace
