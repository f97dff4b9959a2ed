// Waiting for acceptance, input blocked on the peer, the elevation request and its failure.
#include <QRadioButton>

#include "common/widgets/dialog/elevation_dialogs.h"
#include "session_dialogs_fixture.h"

using namespace session_test;

namespace {

class ElevationDialogsTest : public SessionDialogsTest {
 protected:
  // Gives null when the named widget is missing or is no radio button, so call it only once
  // openRequest has the dialog up.
  QRadioButton* radio(const QString& name) { return dynamic_cast<QRadioButton*>(named(name)); }
  // Reaches the request dialog as a user does, through the button of the on-uac box. A failed
  // ASSERT in here returns from this helper only, so the calling test still runs on.
  void openRequest() {
    msgbox("on-uac");
    ASSERT_TRUE(waitFor([&] { return button(qtr("Request Elevation")) != nullptr; }));
    press(qtr("Request Elevation"));
    ASSERT_TRUE(waitFor([&] { return dialogs().existing(sid + "-request-elevation"); }));
  }
};

TEST_F(ElevationDialogsTest, OnBlockTextJoinsTheTipByType) {
  EXPECT_EQ(dialog::onBlockText("on-uac", "held", "tip"), "held\ntip");
  // This type sets a blank line between the text and the tip, where on-uac has a single line
  // break.
  EXPECT_EQ(dialog::onBlockText("on-foreground-elevated", "held", "tip"), "held\n\ntip");
  msgbox("on-foreground-elevated", "Prompt", "Blocked");
  ASSERT_TRUE(waitFor([&] { return dialogs().existing(sid + "-on-foreground-elevated"); }));
  EXPECT_TRUE(shows(qtr("Blocked") + "\n\n" + qtr("request_elevation_tip")));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !dialogs().existing(sid + "-on-foreground-elevated"); })) << "Esc waits";
  EXPECT_TRUE(tabOpen());
}

TEST_F(ElevationDialogsTest, OnUacIsIgnoredWhileTheWaitOrTheRequestIsOpen) {
  for (const std::string open : {"-wait-uac", "-request-elevation"}) {
    SCOPED_TRACE(open);
    // Clears the dialog of the previous round. A wait left open would make the session ignore the
    // on-uac message that openRequest starts with.
    dialogs().dismissAll();
    if (open == "-wait-uac") {
      msgbox("wait-uac");
    } else {
      openRequest();
    }
    ASSERT_TRUE(waitFor([&] { return dialogs().existing(sid + open); }));
    msgbox("on-uac");
    // An absence cannot be waited for, so the event loop gets some time in which a wrongly opened
    // box would appear.
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(dialogs().existing(sid + "-on-uac"));
    EXPECT_TRUE(dialogs().existing(sid + open));
  }
}

TEST_F(ElevationDialogsTest, LogonChecksTheUserNameFirstThenSendsAndWaits) {
  UiLog log;
  openRequest();
  EXPECT_EQ(named("username"), nullptr) << "the account fields wait for the logon choice";
  radio("logon")->click();
  ASSERT_TRUE(waitFor([&] { return edit("username") != nullptr; }));
  // Both fields are still empty, so the one error that shows tells which of them is tested first.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Empty Username")); }));
  EXPECT_FALSE(shows(qtr("Empty Password"))) << "the password is tested after the user name";
  // The leading space here and the trailing one in the password must arrive unchanged, unlike in
  // the log-in dialogs, which trim both values.
  type("username", " admin");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Empty Password")); }));
  type("password", "adm-secret ");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_elevate_with_logon").empty(); }));
  EXPECT_EQ(sent("session_elevate_with_logon"), (std::vector<nlohmann::json>{{" admin", "adm-secret "}}))
      << "sent as typed";
  EXPECT_FALSE(log.contains("adm-secret"));
  EXPECT_TRUE(argsOf("session_elevate_direct").empty());
  ASSERT_TRUE(waitFor([&] { return dialogs().existing(sid + "-wait-uac"); }));
  // The wait takes the place of the request dialog, so the same request cannot be sent a second
  // time from it.
  EXPECT_FALSE(dialogs().existing(sid + "-request-elevation"));
  EXPECT_TRUE(shows(qtr("wait_accept_uac_tip")));
}

TEST_F(ElevationDialogsTest, BackToAskingTheUserHidesTheFieldsAndSendsTheDirectRequest) {
  openRequest();
  radio("logon")->click();
  ASSERT_TRUE(waitFor([&] { return edit("username") != nullptr; }));
  radio("askUser")->click();
  // Switching back takes the fields out of the dialog. The choice in force when OK is pressed
  // decides which of the two requests is sent.
  ASSERT_TRUE(waitFor([&] { return named("username") == nullptr; }));
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_elevate_direct").empty(); }));
  EXPECT_TRUE(argsOf("session_elevate_with_logon").empty());
  EXPECT_TRUE(waitFor([&] { return dialogs().existing(sid + "-wait-uac"); }));
  press(qtr("OK"));
  EXPECT_TRUE(waitFor([&] { return !dialogs().existing(sid + "-wait-uac"); })) << "OK only closes";
  EXPECT_TRUE(tabOpen());
}

TEST_F(ElevationDialogsTest, ElevationErrorRetriesOnEnterAndNoPermissionShowsOnlyCancel) {
  msgbox("elevation-error", "Elevation Error", "No permission");
  ASSERT_TRUE(waitFor([&] { return dialogs().existing(sid + "-elevation-error"); }));
  // With the message "No permission" the box lacks the Retry button it has for other messages,
  // while the key for it stays bound.
  EXPECT_EQ(dialogButtons(), QStringList{qtr("Cancel")});
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return dialogs().existing(sid + "-request-elevation"); })) << "Enter still retries";
  // The request dialog opened by the retry is still up when this second error arrives, so Esc has
  // to take away the error box without closing the tab.
  msgbox("elevation-error", "Elevation Error", "Failed");
  ASSERT_TRUE(waitFor([&] { return dialogs().existing(sid + "-elevation-error"); }));
  EXPECT_TRUE(dialogs().existing(sid + "-request-elevation")) << "other dialogs stay";
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !dialogs().existing(sid + "-elevation-error"); }));
  EXPECT_TRUE(tabOpen());
}

TEST_F(ElevationDialogsTest, WaitingForAcceptanceCancelsTheSession) {
  // The returned function tells whether this unrelated dialog is still open, which lets the test
  // see it go when the waiting box comes up.
  auto other = showDialog(*ffi, "other");
  ASSERT_TRUE(waitFor([&] { return other(); }));
  msgbox("wait-remote-accept-nook", "Waiting", "Waiting for the peer");
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Waiting for the peer")); }));
  EXPECT_FALSE(other()) << "the others are dismissed";
  // Enter has to be tried before Esc, because Esc closes the tab and would leave nothing to test.
  key(Qt::Key_Return);
  EXPECT_TRUE(tabOpen()) << "no submit action";
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
}

}  // namespace
