/*
 * Tests the dialog that sets or removes the permanent password: its rules, the confirmation, the
 * hints that follow the typing, and what reaches the core. Text goes in through the two fields,
 * top one first, and the outcome is read from the error texts, the recorded calls and the written
 * configuration. Storing a password changes what the next opening offers, so the order of the
 * openings within a test matters.
 */
#include "common/widgets/custom_password/password_strength_indicator.h"
#include "common/widgets/custom_password/rule_chips.h"
#include "common/widgets/dialog/set_password_dialog.h"
#include "security_dialog_fixture.h"

namespace security_test {
namespace {

class PasswordDialogTest : public SecurityDialogTest {
 protected:
  // Waits for both fields, as the tests index them by position: 0 is the password, 1 its
  // confirmation.
  void open(std::function<void()> notEmpty = {}) {
    (void)dialog::setPasswordDialog(engine(), std::move(notEmpty));
    ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 2; }));
  }
};

TEST_F(PasswordDialogTest, RulesAndConfirmationAsOneTable) {
  struct Case {
    QString password;
    QString confirmation;
    std::string passwordError;
    std::string confirmationError;
  };
  // "Abcdefg" has no digit and only 7 characters, so two rules are named together. In the last row
  // the empty password gets no rule error; only the confirmation complains.
  const std::vector<Case> cases = {
      {"Abcdefg", "Abcdefg", "Prompt: digit, length>=8", ""},
      {"abcdefg1", "abcdefg1", "Prompt: uppercase", ""},
      {"Abcdefg1", "Abcdefg2", "", "Prompt: The confirmation is not identical."},
      {"", "Abcdefg1", "", "Prompt: The confirmation is not identical."},
  };
  open();
  // One dialog serves all rows. This works because every row is refused, which keeps it open, and
  // type() replaces the text of the row before.
  for (const auto& c : cases) {
    auto f = fields();
    type(f[0], c.password);
    type(f[1], c.confirmation);
    press("OK");
    f = fields();
    EXPECT_EQ(f[0]->errorText().value_or(""), c.passwordError) << c.password.toStdString();
    EXPECT_EQ(f[1]->errorText().value_or(""), c.confirmationError) << c.password.toStdString();
  }
  EXPECT_TRUE(control::callsOf("main_set_permanent_password_with_result").empty()) << "nothing was stored";
}

TEST_F(PasswordDialogTest, BlanksAreDroppedAndThePasswordIsNeverStoredInClear) {
  int notEmpty = 0;
  open([&] { ++notEmpty; });
  auto f = fields();
  EXPECT_FALSE(button("OK")->isEnabled()) << "both fields empty";
  pressKey(Qt::Key_Return);
  EXPECT_EQ(fields().size(), 2u) << "Enter does nothing while both are empty";
  // The outer blanks are typed in one field only, so the two match just when they are dropped
  // before the comparison.
  type(f[0], " Abcdefg1 ");
  type(f[1], "Abcdefg1");
  EXPECT_TRUE(button("OK")->isEnabled());
  press("OK");
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().empty(); }));
  EXPECT_EQ(notEmpty, 1);
  const auto stored = control::callsOf("main_set_permanent_password_with_result");
  ASSERT_EQ(stored.size(), 1u);
  // The core is handed the bare password, while the configuration it writes must not contain it as
  // readable text.
  EXPECT_EQ(stored[0].args[0].value, "Abcdefg1");
  EXPECT_FALSE(configurationText().contains("Abcdefg1"));

  // With a password now stored, the dialog shows the tip about it and offers Remove.
  open([&] { ++notEmpty; });
  EXPECT_TRUE(findByText<QLabel>(window->view(), QString::fromStdString(tr("password-hidden-tip"))));
  press("Remove");
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().empty(); }));
  EXPECT_EQ(notEmpty, 1) << "a removal runs no callback";
  // Opened once more to see that the removal took effect: without a stored password there is no
  // Remove button.
  open();
  EXPECT_FALSE(button("Remove")) << "no local password any more";
}

TEST_F(PasswordDialogTest, ChipsAndStrengthFollowTheTypedPassword) {
  open();
  type(fields()[0], "abc");
  std::vector<bool> satisfied;
  for (auto chip : window->view()->findChildren<QLabel*>()) {
    // Chips are plain labels told apart by a dynamic property, which is invalid on every other
    // label. Its value says whether the rule is met.
    if (chip->property(common::kRuleChipProperty).isValid()) satisfied.push_back(chip->property(common::kRuleChipProperty).toBool());
  }
  // "abc" has no digit, no uppercase letter and fewer than 8 characters, so one chip of the four
  // is satisfied.
  EXPECT_EQ(satisfied, (std::vector<bool>{false, false, true, false}));
  auto strength = findTyped<common::PasswordStrengthIndicator>();
  ASSERT_TRUE(strength);
  EXPECT_EQ(strength->label().toStdString(), tr("Weak"));
  type(fields()[0], "correct-Horse-battery-9-staple");
  EXPECT_EQ(strength->label().toStdString(), tr("Strong"));
  // An emptied field clears the label instead of rating the empty text as weak.
  type(fields()[0], "");
  EXPECT_TRUE(strength->label().isEmpty());
  EXPECT_GT(common::passwordStrength("Tr0ub4dor&3xyzQ"), common::passwordStrength("password"));
}

}  // namespace
}  // namespace security_test
