/*
 * Walks the Security tab from its lock to its dialogs and checks each step against the stored
 * options, the recorded core calls and the widgets on screen. Answers that shape the tab, such as
 * whether the program is installed, are scripted before open(); answers changed later need a
 * rebuild or a poll of the server model to show. Because the tab replaces its rows as state
 * changes, rows are looked up again inside the waits. Dialogs are recognised by the text fields
 * they bring: one for a PIN or an ID, two where a value is entered twice.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "models/server_model.h"
#include "security_tab_fixture.h"

using namespace settings_test;
using kestrio::standin::Answer;

namespace {

// The permission boxes that the access mode takes over. The row for enable-privacy-mode exists
// only while the core lists a privacy mode, so a test that walks the whole list has to script one
// first.
const std::vector<std::string> kPermissionKeys{
    "enable-keyboard", "enable-clipboard",      "enable-file-transfer",  "enable-audio",
    "enable-camera",   "enable-terminal",       "enable-tunnel",         "enable-remote-restart",
    "enable-record-session", "enable-privacy-mode", "allow-remote-config-modification"};

TEST_F(SecurityTabTest, InstalledProgramOpensLockedWithEveryRowShownAndNoneReacting) {
  // Scripted before open() because the lock card and the rows for an installed program are decided
  // when the tab is built.
  control::script("main_is_installed", Answer{true});
  open();
  ASSERT_TRUE(findNamed<QWidget>(w->page, "lockCard"));
  for (const char* card : {"permissionsCard", "passwordCard", "tfaCard", "idCard", "securityCard"}) {
    EXPECT_TRUE(findNamed<QWidget>(w->page, card)) << card;
  }
  ASSERT_TRUE(option("allow-only-conn-window-open"));
  ASSERT_TRUE(row("Unlock with PIN"));
  ASSERT_TRUE(row("Use IP Whitelisting"));
  QWidget* cards = findNamed<QWidget>(w->page, "securityCards");
  // The clicks go to rows of different types, so they are held as plain widgets. They cover a
  // normal option, a reversed one and three rows that would open dialogs.
  for (QWidget* target : std::vector<QWidget*>{option("enable-keyboard"), option("enable-lan-discovery"),
                                               row("Use IP Whitelisting"), row("Unlock with PIN"), row("enable-2fa-title")}) {
    QTest::mouseClick(target, Qt::LeftButton);
  }
  // Nothing is expected to happen, so there is no condition to wait for; the pause lets a late
  // write or dialog appear before the checks.
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(control::callsOf("main_set_option").empty());
  EXPECT_TRUE(fields().empty()) << "no dialog opened";
  EXPECT_FALSE(combo("accessMode")->isEnabled());
  // The ID card follows the model's poll, so it is looked up afresh.
  ASSERT_TRUE(waitFor([&] { return findNamed<QPushButton>(cards, "changeId") != nullptr; }));
  EXPECT_FALSE(findNamed<QPushButton>(cards, "changeId")->isEnabled());
  // Without this, the keyboard could still reach the locked cards.
  EXPECT_EQ(cards->focusPolicy(), Qt::NoFocus);
}

TEST_F(SecurityTabTest, ProgramNotInstalledIsUnlockedWithoutTheInstalledRows) {
  // Nothing is scripted about installation, so the test runs on the default answer, a program that
  // is not installed.
  open();
  EXPECT_FALSE(findNamed<QWidget>(w->page, "lockCard"));
  EXPECT_FALSE(option("allow-only-conn-window-open"));
  EXPECT_FALSE(row("Unlock with PIN"));
  EXPECT_TRUE(combo("accessMode")->isEnabled());
  EXPECT_TRUE(option("enable-keyboard")->interactive());
}

TEST_F(SecurityTabTest, StoredPinUnlocksThroughTheLockCardAndAWrongOneIsRefused) {
  control::script("main_is_installed", Answer{true});
  // This path is scripted to succeed as well, so an unlock alone would not prove that the PIN was
  // used; the empty call list further down does.
  control::script("main_check_super_user_permission", Answer{true});
  open();
  // The PIN is stored after the tab was built, so the lock card has to ask for it when it is
  // clicked.
  ASSERT_EQ(models::platformFFI(w->engine()).ffiBind().mainSetUnlockPin("1234"), "");
  toolkit_test::click(findNamed<QWidget>(w->page, "lockCard")->findChild<QPushButton*>());
  ASSERT_TRUE(waitFor([&] { return fields().size() == 1; }));
  typeInto(fields()[0], "1235");
  pressOk();
  EXPECT_TRUE(waitFor([&] { return !fields().empty() && fields()[0]->errorText() == tr("Wrong PIN"); }));
  ASSERT_FALSE(fields().empty()) << "the dialog stays open";
  EXPECT_EQ(fields()[0]->errorText(), tr("Wrong PIN"));
  EXPECT_TRUE(findNamed<QWidget>(w->page, "lockCard"));
  // Spaces around the entry are ignored: " 1234 " matches the stored "1234".
  typeInto(fields()[0], " 1234 ");
  pressOk();
  // The lock card disappears on success, which makes its absence the sign that the tab is
  // unlocked.
  ASSERT_TRUE(waitFor([&] { return !findNamed<QWidget>(w->page, "lockCard"); }));
  EXPECT_TRUE(fields().empty());
  EXPECT_TRUE(control::callsOf("main_check_super_user_permission").empty()) << "the PIN stands in for it";
  ASSERT_TRUE(waitFor([&] { return option("enable-keyboard") && option("enable-keyboard")->interactive(); }));
  EXPECT_TRUE(row("Unlock with PIN")->box()->isChecked());
}

TEST_F(SecurityTabTest, DisabledPinTakesTheAdministratorPathAndHidesThePinRow) {
  control::script("main_is_installed", Answer{true});
  control::script("main_check_super_user_permission", Answer{true});
  control::setBuiltinOption("disable-unlock-pin", "Y");
  open();
  // A PIN is stored on purpose: the built-in option has to win over it.
  ASSERT_EQ(models::platformFFI(w->engine()).ffiBind().mainSetUnlockPin("1234"), "");
  EXPECT_FALSE(row("Unlock with PIN"));
  toolkit_test::click(findNamed<QWidget>(w->page, "lockCard")->findChild<QPushButton*>());
  ASSERT_TRUE(waitFor([&] { return !findNamed<QWidget>(w->page, "lockCard"); }));
  // Exactly one request shows that the click went straight to the administrator check, with no PIN
  // dialog before it.
  EXPECT_EQ(control::callsOf("main_check_super_user_permission").size(), 1u);
  EXPECT_TRUE(fields().empty());
}

TEST_F(SecurityTabTest, AccessModeFakesThePermissionBoxesAndCustomEditsTheStoredOnes) {
  // One listed privacy mode is enough to make the enable-privacy-mode row appear, which the loop
  // over the permission keys needs.
  control::script("main_supported_privacy_mode_impls", Answer{R"([["privacy_mode_impl_mag","Screen"]])"});
  open();
  // Stored as "N" before full access is chosen. The box then shows ticked all the same, and
  // unticked again under Custom, which proves that the mode only covers the stored value.
  store("enable-clipboard", "N");
  store("access-mode", "full");
  rebuild();
  ASSERT_EQ(combo("accessMode")->currentText().toStdString(), tr("Full Access"));
  for (const std::string& key : kPermissionKeys) {
    ASSERT_TRUE(option(key)) << key;
    EXPECT_TRUE(option(key)->box()->isChecked()) << key;
    EXPECT_FALSE(option(key)->box()->isEnabled()) << key;
  }
  QTest::mouseClick(option("enable-keyboard"), Qt::LeftButton);
  test_support::pumpFor(std::chrono::milliseconds(30));
  // Counts the writes for this key alone, because store() has already made main_set_option calls
  // of its own.
  EXPECT_EQ(optionWrites("enable-keyboard"), 0u);

  // Index 0 is Custom. Choosing it makes the boxes editable again, and they are waited for because
  // the change rebuilds them.
  choose(combo("accessMode"), 0);
  ASSERT_TRUE(waitFor([&] { return option("enable-keyboard") && option("enable-keyboard")->interactive(); }));
  EXPECT_EQ(combo("accessMode")->currentText().toStdString(), tr("Custom"));
  // Custom is stored as an empty value or as no entry, and the test accepts both.
  EXPECT_EQ(storedValue("2.toml", "access-mode").value_or(""), "");
  EXPECT_FALSE(option("enable-clipboard")->box()->isChecked()) << "the stored value shows again";
  // Nothing is stored for this key, and an option of the "enable-" kind then counts as on.
  EXPECT_TRUE(option("enable-keyboard")->box()->isChecked());
  EXPECT_FALSE(option("allow-remote-config-modification")->box()->isChecked()) << "checked only for Y";
  QTest::mouseClick(option("enable-keyboard")->box(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !option("enable-keyboard")->box()->isChecked(); }));
  EXPECT_EQ(storedValue("2.toml", "enable-keyboard"), std::optional<std::string>("N"));

  // View mode is the opposite case: options that are on by default, such as enable-audio, have to
  // show unticked and disabled.
  store("access-mode", "view");
  rebuild();
  for (const std::string& key : kPermissionKeys) {
    EXPECT_FALSE(option(key)->box()->isChecked()) << key;
    EXPECT_FALSE(option(key)->box()->isEnabled()) << key;
  }
  control::script("main_supported_privacy_mode_impls", Answer{"[]"});
  rebuild();
  // An empty list removes just this row; the next check makes sure that its neighbour stays.
  EXPECT_FALSE(option("enable-privacy-mode"));
  EXPECT_TRUE(option("allow-remote-config-modification"));
}

TEST_F(SecurityTabTest, DenyLanDiscoveryIsTheReversedOption) {
  open();
  // An empty value leaves discovery allowed, so the reversed box starts unticked.
  store("enable-lan-discovery", "");
  rebuild();
  ASSERT_FALSE(option("enable-lan-discovery")->box()->isChecked());
  QTest::mouseClick(option("enable-lan-discovery")->box(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return option("enable-lan-discovery")->box()->isChecked(); }));
  // Ticking "deny" turns the option off, so the file gets "N" while the box shows a tick.
  EXPECT_EQ(storedValue("2.toml", "enable-lan-discovery"), std::optional<std::string>("N"));
  QTest::mouseClick(option("enable-lan-discovery")->box(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !option("enable-lan-discovery")->box()->isChecked(); }));
  // Unticking goes back to the default, which may be an empty entry or none.
  EXPECT_EQ(storedValue("2.toml", "enable-lan-discovery").value_or(""), "");
}

TEST_F(SecurityTabTest, PortFieldTakesOnlyPortNumbersAndApplyFollowsTheEdit) {
  open();
  EXPECT_FALSE(findNamed<QLineEdit>(w->page, "number:direct-access-port")) << "shown only with direct access";
  QTest::mouseClick(option("direct-server")->box(), Qt::LeftButton);
  // The field is created only once direct access is on, so it is waited for before the pointers
  // below are taken.
  ASSERT_TRUE(waitFor([&] { return findNamed<QLineEdit>(w->page, "number:direct-access-port") != nullptr; }));
  QLineEdit* field = findNamed<QLineEdit>(w->page, "number:direct-access-port");
  QPushButton* apply = findNamed<QPushButton>(w->page, "apply:direct-access-port");
  EXPECT_EQ(field->placeholderText(), "21118");
  EXPECT_FALSE(apply->isEnabled());
  // Pastes through the clipboard so that the field judges the whole text at once, which typing
  // digit by digit would not do. The old text is selected first, so it is replaced, and the text
  // that the field kept is returned.
  auto paste = [&](const QString& text) {
    field->setFocus();
    field->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    return field->text();
  };
  // A leading zero makes the text invalid, and the field ends up empty.
  EXPECT_EQ(paste("070"), "");
  // 65536 is one above the highest port; 65535 is accepted further down.
  EXPECT_EQ(paste("65536"), "");
  EXPECT_EQ(paste("0"), "0");
  QTest::keyClick(field, Qt::Key_7);
  // A lone 0 is allowed, but the 7 would make "07". The refused edit clears the field and does not
  // fall back to the earlier "0".
  EXPECT_EQ(field->text(), "") << "0 then 7";
  EXPECT_EQ(paste("65535"), "65535");
  EXPECT_TRUE(apply->isEnabled());
  toolkit_test::click(apply);
  // Apply goes grey at once, before the value has reached the file, which is why the stored value
  // is waited for separately.
  EXPECT_FALSE(apply->isEnabled());
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "direct-access-port") == std::optional<std::string>("65535"); }));
  rebuild();
  // The rebuilt field starts from the stored port, and Apply stays disabled until there is a new
  // edit.
  EXPECT_EQ(findNamed<QLineEdit>(w->page, "number:direct-access-port")->text(), "65535");
  EXPECT_FALSE(findNamed<QPushButton>(w->page, "apply:direct-access-port")->isEnabled());

  QTest::mouseClick(option("allow-auto-disconnect")->box(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return findNamed<QLineEdit>(w->page, "number:auto-disconnect-timeout") != nullptr; }));
  EXPECT_EQ(findNamed<QLineEdit>(w->page, "number:auto-disconnect-timeout")->placeholderText(), "10");
}

TEST_F(SecurityTabTest, ApprovalCardFollowsTheServerModel) {
  open();
  // Both values go straight to the core; the card learns of them only when refreshModel() makes
  // the server model read them again.
  store("approve-mode", "click");
  store("temporary-password-length", "7");
  refreshModel();
  ASSERT_TRUE(waitFor([&] { return combo("approveMode") && combo("approveMode")->currentText().toStdString() == tr("Accept sessions via click"); }));
  QWidget* card = findNamed<QWidget>(w->page, "passwordCard");
  EXPECT_TRUE(card->findChildren<QRadioButton*>().empty()) << "only the combo box";

  // Index 0 is the password mode. The model is refreshed again after it, since the radio buttons
  // appear once the model knows the new mode.
  choose(combo("approveMode"), 0);
  refreshModel();
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "radio:6") != nullptr; }));
  EXPECT_EQ(storedValue("2.toml", "approve-mode"), std::optional<std::string>("password"));
  EXPECT_TRUE(findNamed<QWidget>(w->page, "radio:6")->findChild<QRadioButton*>()->isChecked()) << "7 shows 6";
  EXPECT_TRUE(findNamed<QWidget>(w->page, "radio:use-both-passwords")->findChild<QRadioButton*>()->isChecked());

  // No permanent password yet: the dialog comes first and Cancel changes nothing.
  QTest::mouseClick(findNamed<QWidget>(w->page, "radio:use-permanent-password"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fields().size() == 2; }));
  toolkit_test::click(button("Cancel"));
  ASSERT_TRUE(waitFor([&] { return fields().empty(); }));
  // Cancel must leave no trace, so the test looks for attempted writes and not just at the stored
  // value.
  EXPECT_EQ(optionWrites("verification-method"), 0u);

  QTest::mouseClick(findNamed<QWidget>(w->page, "radio:use-permanent-password"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fields().size() == 2; }));
  // The new password is typed twice and both entries have to agree before OK goes on.
  typeInto(fields()[0], "Abcdefg1");
  typeInto(fields()[1], "Abcdefg1");
  pressOk();
  // The method is stored after the password dialog has succeeded, so the permanent method is never
  // chosen without a password behind it.
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "verification-method") == std::optional<std::string>("use-permanent-password"); }));
  ASSERT_TRUE(waitFor([&] {
    auto radio = findNamed<QWidget>(w->page, "radio:use-permanent-password");
    return radio && radio->findChild<QRadioButton*>()->isChecked();
  }));
  // The length belongs to the one-time password, which is out of use under this method, so its
  // choices are disabled.
  EXPECT_FALSE(findNamed<QWidget>(w->page, "radio:6")->findChild<QRadioButton*>()->isEnabled());
  EXPECT_TRUE(findNamed<QPushButton>(w->page, "setPermanentPassword")->isEnabled());
}

TEST_F(SecurityTabTest, ChangeIdNeedsTheIdServerAndIsAbsentWhenDisabled) {
  // The model's poll reads the status from the core; each step polls once by hand.
  auto connectStatus = [&](int number) {
    // The core answers with JSON text, for example {"status_num":1}, which the poll turns into the
    // model's status.
    control::script("main_get_connect_status", Answer{nlohmann::json{{"status_num", number}}.dump()});
    ASSERT_TRUE(test_support::runTask(models::globalFFI(w->engine()).serverModel->poll(), &waitFor));
  };
  open();
  connectStatus(0);
  // A status of 0 keeps the button disabled and 1 enables it. The button is looked up twice in one
  // condition because the card may be missing for a moment.
  ASSERT_TRUE(waitFor([&] { return findNamed<QPushButton>(w->page, "changeId") && !findNamed<QPushButton>(w->page, "changeId")->isEnabled(); }));
  connectStatus(1);
  ASSERT_TRUE(waitFor([&] { return findNamed<QPushButton>(w->page, "changeId") && findNamed<QPushButton>(w->page, "changeId")->isEnabled(); }));
  toolkit_test::click(findNamed<QPushButton>(w->page, "changeId"));
  ASSERT_TRUE(waitFor([&] { return fields().size() == 1; }));
  toolkit_test::click(button("Cancel"));

  control::setBuiltinOption("disable-change-id", "Y");
  rebuild();
  // The built-in option removes the whole card; it does not merely disable the button.
  EXPECT_FALSE(findNamed<QWidget>(w->page, "idCard"));
}

TEST_F(SecurityTabTest, WhitelistRowOpensTheDialogAndShowsWhatWasStored) {
  open();
  // Finds the warning sign by its text, since the label has no name to look for. It reads the row
  // without a null check, so the row has to exist before a call. The cast on the last return gives
  // both returns the same type, which the lambda needs.
  auto warning = [&] {
    for (QLabel* label : row("Use IP Whitelisting")->findChildren<QLabel*>()) {
      if (label->text() == QString::fromUtf8("\u26A0")) return label;
    }
    return static_cast<QLabel*>(nullptr);
  };
  ASSERT_TRUE(row("Use IP Whitelisting"));
  EXPECT_FALSE(row("Use IP Whitelisting")->box()->isChecked());
  EXPECT_FALSE(warning()->isVisible());
  QTest::mouseClick(row("Use IP Whitelisting")->box(), Qt::LeftButton);
  QPlainTextEdit* edit = nullptr;
  ASSERT_TRUE(waitFor([&] { return (edit = findNamed<QPlainTextEdit>(root(), "")) || !root()->findChildren<QPlainTextEdit*>().empty(); }));
  // Takes the first plain text editor in the window, so the result does not depend on which half
  // of the wait came true.
  edit = root()->findChildren<QPlainTextEdit*>().front();
  edit->setPlainText("1.2.3.4 10.0.0.0/8");
  pressOk();
  ASSERT_TRUE(waitFor([&] { return row("Use IP Whitelisting") && row("Use IP Whitelisting")->box()->isChecked(); }));
  EXPECT_TRUE(warning()->isVisible());
  EXPECT_EQ(storedValue("2.toml", "whitelist"), std::optional<std::string>("1.2.3.4,10.0.0.0/8"));

  // A fixed list: the box is disabled, the row still opens the dialog.
  control::script("main_is_option_fixed", Answer{true});
  // The rows ask whether an option is fixed while they are built, so the new answer needs a
  // rebuild.
  rebuild();
  EXPECT_FALSE(row("Use IP Whitelisting")->box()->isEnabled());
  EXPECT_FALSE(row("Unlock with PIN")) << "not installed";
  // The click lands on the row and not on its box, because the disabled box takes no clicks.
  QTest::mouseClick(row("Use IP Whitelisting"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return button("Cancel") != nullptr; }));
  // A fixed list can be read but not saved, so the dialog offers Cancel without OK.
  EXPECT_FALSE(button("OK"));
}

TEST_F(SecurityTabTest, PinRowSetsAndClearsThePin) {
  control::script("main_is_installed", Answer{true});
  control::script("main_check_super_user_permission", Answer{true});
  open();
  // No PIN is stored yet, so the unlock goes through the administrator check scripted above.
  toolkit_test::click(findNamed<QWidget>(w->page, "lockCard")->findChild<QPushButton*>());
  ASSERT_TRUE(waitFor([&] { return row("Unlock with PIN") && row("Unlock with PIN")->box()->isEnabled(); }));
  EXPECT_FALSE(row("Unlock with PIN")->box()->isChecked());
  QTest::mouseClick(row("Unlock with PIN"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fields().size() == 2; }));
  // The spaces are dropped before the two entries are compared, so this one matches the plain
  // "2468" below and is stored without them.
  typeInto(fields()[0], " 2468 ");
  typeInto(fields()[1], "2468");
  pressOk();
  ASSERT_TRUE(waitFor([&] { return fields().empty() && row("Unlock with PIN")->box()->isChecked(); }));
  EXPECT_EQ(models::platformFFI(w->engine()).ffiBind().mainGetUnlockPin(), "2468");

  // Clicking the ticked box does not clear the PIN directly; it opens the same dialog with the
  // present PIN filled in.
  QTest::mouseClick(row("Unlock with PIN")->box(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fields().size() == 2; }));
  EXPECT_EQ(fields()[0]->edit()->text(), "2468") << "prefilled";
  for (auto field : fields()) {
    field->edit()->setFocus();
    field->edit()->selectAll();
    // typeInto with an empty text would press no key and leave the old PIN in place, so the
    // selected text is deleted with Backspace.
    QTest::keyClick(field->edit(), Qt::Key_Backspace);
  }
  pressOk();
  // Two empty fields are accepted as the way to remove the PIN, and the box loses its tick.
  ASSERT_TRUE(waitFor([&] { return fields().empty() && !row("Unlock with PIN")->box()->isChecked(); }));
  EXPECT_EQ(models::platformFFI(w->engine()).ffiBind().mainGetUnlockPin(), "");
}

}  // namespace
