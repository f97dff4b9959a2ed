/*
 * Exercises the dialogs that set and check the unlock PIN, and the one that edits the whitelist.
 * Each test opens a dialog, types as a user would and compares the value handed to the core, with
 * callbacks counted to see that they run on success only. Scripted answers stand for a core that
 * refuses a PIN, fixes the list or belongs to a custom client, and they are set before the dialog
 * opens.
 */
#include <QLabel>
#include <QPlainTextEdit>

#include "common/widgets/dialog/unlock_pin_dialogs.h"
#include "common/widgets/dialog/whitelist_dialog.h"
#include "security_dialog_fixture.h"

namespace security_test {
namespace {

using kestrio::standin::Answer;

class PinDialogTest : public SecurityDialogTest {
 protected:
  // Reads the PIN of the latest call, or "" if none was made.
  std::string pin() { return control::callsOf("main_set_unlock_pin").empty() ? "" : control::callsOf("main_set_unlock_pin").back().args[0].value.get<std::string>(); }
};

TEST_F(PinDialogTest, ChangeStoresTheTrimmedPinOrReportsTheMismatch) {
  int changed = 0;
  dialog::changeUnlockPinDialog(engine(), "", [&] { ++changed; });
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 2; }));
  type(fields()[0], "1234");
  // The same digits in another order must be refused; the error belongs to the confirmation field
  // and nothing is sent.
  type(fields()[1], "1243");
  press("OK");
  EXPECT_EQ(fields()[1]->errorText(), tr("The confirmation is not identical."));
  EXPECT_TRUE(control::callsOf("main_set_unlock_pin").empty());
  // Blanks around one entry only: the two still match, and the core gets "1234".
  type(fields()[0], " 1234 ");
  type(fields()[1], "1234");
  press("OK");
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().empty(); }));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(pin(), "1234");
  EXPECT_FALSE(configurationText().contains("1234")) << "the store seals the PIN";

  // A text answered by the core is an error: it appears translated under the first field, and the
  // callback stays at its one earlier run.
  control::script("main_set_unlock_pin", Answer{"PIN too short"});
  dialog::changeUnlockPinDialog(engine(), "1234", [&] { ++changed; });
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 2; }));
  EXPECT_EQ(fields()[0]->edit()->text(), "1234") << "prefilled";
  press("OK");
  EXPECT_EQ(fields()[0]->errorText(), tr("PIN too short"));
  EXPECT_EQ(changed, 1);
}

TEST_F(PinDialogTest, CheckAcceptsTheStoredPinWithBlanksAndRefusesAnother) {
  int unlocked = 0;
  // The expected PIN is passed in by the caller, so the check needs no stored one.
  dialog::checkUnlockPinDialog(engine(), "1234", [&] { ++unlocked; });
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 1; }));
  type(fields()[0], "1235");
  press("OK");
  EXPECT_EQ(fields()[0]->errorText(), tr("Wrong PIN"));
  EXPECT_EQ(unlocked, 0);
  type(fields()[0], " 1234 ");
  // Enter confirms like the OK button.
  pressKey(Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().empty(); }));
  EXPECT_EQ(unlocked, 1);
}

class WhitelistDialogTest : public SecurityDialogTest {
 protected:
  // The callback raises the caller's counter through the pointer, so the counter must outlive the
  // dialog. The result can be null, hence the assertion in each test.
  QPlainTextEdit* open(int* stored) {
    (void)dialog::changeWhiteList(engine(), [stored] { ++*stored; });
    QPlainTextEdit* edit = nullptr;
    test_support::pumpUntil([&] { return (edit = window->view()->findChild<QPlainTextEdit*>()) && edit->isVisible(); });
    return edit;
  }
  std::string stored() {
    auto calls = control::callsOf("main_set_option");
    return calls.empty() ? "<none>" : calls.back().args[1].value.get<std::string>();
  }
};

TEST_F(WhitelistDialogTest, StoresOneCommaListAndRefusesABadEntry) {
  int refreshed = 0;
  QPlainTextEdit* edit = open(&refreshed);
  ASSERT_TRUE(edit);
  // The leading zero in "01" makes the address invalid. The message quotes the entry, and the list
  // is not stored.
  edit->setPlainText("01.2.3.4");
  press("OK");
  EXPECT_TRUE(findByText<QLabel>(window->view(), QString::fromStdString(tr("Invalid IP") + " 01.2.3.4")));
  EXPECT_EQ(stored(), "<none>");
  // A semicolon with blanks around it and a line break both separate entries; they are stored with
  // single commas.
  edit->setPlainText("1.2.3.4 ; 10.0.0.0/8\n::1/128");
  press("OK");
  ASSERT_TRUE(test_support::pumpUntil([this] { return !window->view()->findChild<QPlainTextEdit*>(); }));
  EXPECT_EQ(stored(), "1.2.3.4,10.0.0.0/8,::1/128");
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(configurationText().contains("1.2.3.4,10.0.0.0/8,::1/128"));

  edit = open(&refreshed);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->toPlainText(), "1.2.3.4\n10.0.0.0/8\n::1/128") << "one entry a line";
  press("Clear");
  ASSERT_TRUE(test_support::pumpUntil([this] { return !window->view()->findChild<QPlainTextEdit*>(); }));
  // Clear stores an empty value, which is different from storing nothing.
  EXPECT_EQ(stored(), "");
}

TEST_F(WhitelistDialogTest, AFixedListOffersOnlyCancel) {
  control::script("main_is_option_fixed", Answer{true});
  int refreshed = 0;
  QPlainTextEdit* edit = open(&refreshed);
  ASSERT_TRUE(edit);
  // A fixed list can be read but not edited, and with Cancel alone there is no button that could
  // store it.
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(visibleButtonTexts(window->view()), std::vector<std::string>{tr("Cancel")});
}

TEST_F(WhitelistDialogTest, AnEmptyFieldOfACustomClientStoresAComma) {
  control::script("is_custom_client", Answer{true});
  // SetUp made its window before the answer was scripted, so a new one is made that starts out as
  // a custom client.
  window = makeWindow();
  int refreshed = 0;
  QPlainTextEdit* edit = open(&refreshed);
  ASSERT_TRUE(edit);
  edit->setPlainText("  ");
  press("OK");
  ASSERT_TRUE(test_support::pumpUntil([this] { return !window->view()->findChild<QPlainTextEdit*>(); }));
  // A blank field is stored as a lone comma here, where Clear in the ordinary client stored "".
  EXPECT_EQ(stored(), ",");
}

}  // namespace
}  // namespace security_test
