// Consent before typing on a Wayland peer: asked once per connection, remembered per peer, forgotten again.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "desktop/widgets/remote_toolbar/wayland_consent.h"
#include "desktop/widgets/remote_toolbar/control_list.h"
#include "models/input_model.h"
#include "menu_fixture.h"

using namespace toolbar_test;

namespace {

// Each test starts on a Linux peer that reports is_wayland. Typing is judged by the
// session_input_string calls that reach the core, consent by the dialog, the stored peer option
// and the input model's flag.
class WaylandTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    shape({.platform = "Linux", .additions = {{"is_wayland", true}}});
    // The entry under test sends the clipboard as keystrokes, so there has to be text in it.
    QGuiApplication::clipboard()->setText("typed");
  }
  // Picks the entry and returns without waiting for its effect; callers pump until the dialog or
  // the typed text turns up.
  void sendClipboard() {
    openMenu("controlMenu");
    choose("control:" + tr("Send clipboard keystrokes"));
  }
  // The dialog is recognised by its OK button alone, so no other dialog with an OK may be open
  // when this is read.
  bool asking() { return dialogButton("OK") != nullptr; }
  QCheckBox* remember() { return findAs<QCheckBox>(window_->view(), "waylandRemember"); }
  std::vector<std::string> consentWrites() {
    std::vector<std::string> out;
    // Writes of other peer options are passed over. The values keep their call order, so a test
    // can compare the whole history, for example with {"Y"}.
    for (const auto& a : argsOf("main_set_peer_option")) {
      if (a[1] == "allow-wayland-keyboard") out.push_back(a[2].get<std::string>());
    }
    return out;
  }
  // A toast on the window's overlay shows that text.
  bool toastShows(const std::string& text) {
    // The search starts at the top-level widget, which also covers toasts that are not children of
    // the view.
    for (QWidget* toast : window_->view()->window()->findChildren<QWidget*>("toast")) {
      for (QLabel* label : toast->findChildren<QLabel*>()) {
        if (label->text().toStdString() == text) return true;
      }
    }
    return false;
  }
  bool resetShown() {
    openMenu("controlMenu");
    const bool shown = entry("control:" + tr("wayland-keyboard-input-reset-choice-tip")) != nullptr;
    // The menu is closed again so that the next openMenu starts from the same state.
    closeMenus();
    return shown;
  }
};

TEST_F(WaylandTest, AConsentWithoutRememberHoldsForThisConnectionOnly) {
  EXPECT_FALSE(resetShown());
  sendClipboard();
  ASSERT_TRUE(test_support::pumpUntil([&] { return asking(); }));
  EXPECT_FALSE(ffi->inputModel->isKeyboardInputEnabled) << "keyboard input is off until consent";
  EXPECT_EQ(count("session_input_string"), 0u);
  dialogButton("OK")->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_input_string") == 1; }));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !asking(); }));
  EXPECT_TRUE(ffi->inputModel->isKeyboardInputEnabled);
  EXPECT_TRUE(consentWrites().empty()) << "nothing is stored without remember";

  sendClipboard();
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_input_string") == 2; })) << "types at once";
  EXPECT_FALSE(asking());
  EXPECT_TRUE(resetShown());

  // The tab closes for good: the next connection asks again.
  const std::string closed = sessionText();
  // The test gives up its own references before the tab closes, since a session reference held
  // here would keep that object alive. The session's text is copied before that, as the lookups
  // below still need it.
  remote = nullptr;
  ffi.reset();
  page->tabController()->closeBy(kPeer);
  // Objects given to deleteLater go when their DeferredDelete event is handled; sending it here
  // ends them without waiting for the loop to get there.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    return !toolbar::isWaylandKeyboardPromptSuppressedForConnection(window(), closed);
  }, 3s));
  EXPECT_TRUE(toolbar::shouldShowWaylandKeyboardPrompt(window(), false, closed, true));
}

TEST_F(WaylandTest, ARememberedConsentIsStoredAsYes) {
  sendClipboard();
  ASSERT_TRUE(test_support::pumpUntil([&] { return remember() != nullptr; }));
  // A checkbox reacts on its indicator and label, not over its full width, so the click lands 8
  // pixels from the left edge instead of in the middle.
  QTest::mouseClick(remember(), Qt::LeftButton, Qt::NoModifier, QPoint(8, remember()->height() / 2));
  ASSERT_TRUE(remember()->isChecked());
  dialogButton("OK")->click();
  // Comparing the whole list also rules out a second write.
  ASSERT_TRUE(test_support::pumpUntil([&] { return consentWrites() == std::vector<std::string>{"Y"}; }));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !asking(); }));
  EXPECT_TRUE(common::mainGetPeerBoolOptionSync(window(), kPeer));
}

TEST_F(WaylandTest, TwoQuickOksRunTheActionOnce) {
  sendClipboard();
  ASSERT_TRUE(test_support::pumpUntil([&] { return asking(); }));
  common::DialogButton* ok = dialogButton("OK");
  QTest::keyClick(ok, Qt::Key_Return);
  // The second Return follows with no pumping by the test in between. The wait below ends at the
  // first typed text, and the further 200 ms give a second one time to show up.
  QTest::keyClick(ok, Qt::Key_Return);
  EXPECT_TRUE(test_support::pumpUntil([&] { return count("session_input_string") > 0; }));
  test_support::pumpFor(200ms);
  EXPECT_EQ(count("session_input_string"), 1u);
}

TEST_F(WaylandTest, AFailingActionKeepsTheDialogAndLogsTheErrorWithItsStack) {
  // Created before the failure is provoked, so that its lines are caught.
  test_support::UiLog log;
  standin::control::script("session_input_string", standin::Failure{"io", "peer gone", nullptr});
  sendClipboard();
  ASSERT_TRUE(test_support::pumpUntil([&] { return asking(); }));
  dialogButton("OK")->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.contains("Failed to enable Wayland keyboard input consent: "); }));
  EXPECT_TRUE(log.contains("peer gone"));
  EXPECT_TRUE(log.contains("0# ")) << "a stack frame follows the error";
  // The dialog is open during the attempt too, so asking() alone would prove nothing; the enabled
  // button shows that the attempt is over.
  EXPECT_TRUE(test_support::pumpUntil([&] { return asking() && dialogButton("OK")->isEnabled(); }))
      << "the dialog stays for another try";
  // A failed action counts as no consent: neither the suppression nor the input flag may be left
  // set.
  EXPECT_FALSE(toolbar::isWaylandKeyboardPromptSuppressedForConnection(window(), sessionText()));
  EXPECT_FALSE(ffi->inputModel->isKeyboardInputEnabled);
  dialogButton("Cancel")->click();
  EXPECT_TRUE(test_support::pumpUntil([&] { return !asking(); }));
}

TEST_F(WaylandTest, AFailedStoreSaysFailedAndStillSuppresses) {
  standin::control::script("main_set_peer_option", standin::Failure{"io", "disk full", nullptr});
  sendClipboard();
  ASSERT_TRUE(test_support::pumpUntil([&] { return remember() != nullptr; }));
  remember()->click();
  dialogButton("OK")->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return !asking(); }));
  EXPECT_TRUE(toolbar::isWaylandKeyboardPromptSuppressedForConnection(window(), sessionText()));
  // The text was typed although the choice could not be stored.
  EXPECT_EQ(count("session_input_string"), 1u);
  EXPECT_TRUE(test_support::pumpUntil([&] { return toastShows(tr("Failed")); }));
}

TEST_F(WaylandTest, ResetStoresTheEmptyTextClearsTheSetAndTheInputFlag) {
  // Suppressing the prompt directly makes the reset entry appear without going through the dialog
  // first.
  toolbar::setWaylandKeyboardPromptSuppressedForConnection(window(), sessionText());
  openMenu("controlMenu");
  choose("control:" + tr("wayland-keyboard-input-reset-choice-tip"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return consentWrites().size() == 1; }));
  // The set and the flag are cleared once the core has answered the write.
  test_support::pumpUntil([&] {
    return !toolbar::isWaylandKeyboardPromptSuppressedForConnection(window(), sessionText()) &&
           !ffi->inputModel->isKeyboardInputEnabled;
  });
  EXPECT_EQ(consentWrites().back(), "") << "off is the empty text outside a custom client";
  // Both halves are checked again one by one because the result of the wait above is dropped; a
  // timeout then shows which half failed.
  EXPECT_FALSE(toolbar::isWaylandKeyboardPromptSuppressedForConnection(window(), sessionText()));
  EXPECT_FALSE(ffi->inputModel->isKeyboardInputEnabled);
  EXPECT_TRUE(test_support::pumpUntil([&] { return toastShows(tr("Successful")); }));
  EXPECT_FALSE(resetShown());

  // A failed store still clears this connection's suppression.
  standin::control::script("main_set_peer_option", standin::Failure{"io", "disk full", nullptr});
  // The first reset cleared the suppression and with it the menu entry, so it is set again to have
  // something to reset.
  toolbar::setWaylandKeyboardPromptSuppressedForConnection(window(), sessionText());
  openMenu("controlMenu");
  choose("control:" + tr("wayland-keyboard-input-reset-choice-tip"));
  EXPECT_TRUE(test_support::pumpUntil([&] { return toastShows(tr("Failed")); }));
  EXPECT_FALSE(toolbar::isWaylandKeyboardPromptSuppressedForConnection(window(), sessionText()));
}

TEST_F(WaylandTest, OtherPeersNeverAsk) {
  // The last peer is Linux without the is_wayland addition: the platform alone must not bring up
  // the prompt.
  for (const PeerShape& peer : {PeerShape{.platform = "Windows"}, PeerShape{.platform = "Mac OS"},
                                PeerShape{.platform = "Linux"}}) {
    SCOPED_TRACE(peer.platform);
    shape(peer);
    // The call count runs on through the loop, so each round compares with its own start: with 1
    // before the second peer, 2 is awaited.
    const size_t before = count("session_input_string");
    EXPECT_FALSE(resetShown());
    sendClipboard();
    ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_input_string") == before + 1; }));
    EXPECT_FALSE(asking());
  }
}

}  // namespace
