#include <QLabel>

#include "common/widgets/dialog/change_id_dialog.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/common_confirm_dialog.h"
#include "engine/manual_clock.h"
#include "security_dialog_fixture.h"

namespace security_test {
namespace {

using kestrio::standin::Answer;
using namespace std::chrono_literals;

class ChangeIdDialogTest : public SecurityDialogTest {
 protected:
  void open() {
    dialog::changeIdDialog(engine());
    ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 1; }));
  }
  // A closed dialog gives "<closed>", so a check for an empty error cannot pass just because the
  // dialog has gone.
  std::string error() { return fields().empty() ? "<closed>" : fields()[0]->errorText().value_or(""); }
  size_t polls() { return control::callsOf("main_get_async_status").size(); }
  // One step is 100 ms on the manual clock, enough for one more poll. The settling afterwards lets
  // that poll's answer reach the dialog.
  void step() {
    clock.advance(100ms);
    settleAwhile();
  }

  engine::ManualClock clock;
};

TEST_F(ChangeIdDialogTest, RulesAreCheckedBeforeAnythingIsSent) {
  open();
  press("OK");
  // The empty text breaks all three rules at once, and they are listed in one message.
  EXPECT_EQ(error(), tr("Prompt") + ":  starts with a letter, length 6 to 16, allowed characters");
  type(fields()[0], "x");
  EXPECT_EQ(error(), "") << "an edit clears the error";
  // Seven allowed characters satisfy length and alphabet, so only the rule about the first letter
  // is left to report.
  type(fields()[0], "1abcdef");
  press("OK");
  EXPECT_EQ(error(), tr("Prompt") + ":  starts with a letter");
  // 19 letters are typed and the field keeps the first 16, "a" to "p".
  type(fields()[0], "abcdefghijklmnopqrs");
  EXPECT_EQ(fields()[0]->edit()->text(), "abcdefghijklmnop") << "at most 16";
  EXPECT_TRUE(findByText<QLabel>(window->view(), "16/16"));
  EXPECT_TRUE(control::callsOf("main_change_id").empty());
}

// One counter, of the text without its outer blanks.
TEST_F(ChangeIdDialogTest, TheCounterIsShownOnceAndCountsTheTrimmedText) {
  open();
  auto counters = [this] {
    std::vector<QString> shown;
    for (auto* label : window->view()->findChildren<QLabel*>()) {
      // Any visible label ending in "/16" is collected, so a second counter would make the list
      // longer and fail the comparison.
      if (label->isVisible() && label->text().endsWith("/16")) shown.push_back(label->text());
    }
    return shown;
  };
  EXPECT_EQ(counters(), std::vector<QString>{"0/16"});
  type(fields()[0], "  ab1 ");
  EXPECT_EQ(counters(), std::vector<QString>{"3/16"});
}

TEST_F(ChangeIdDialogTest, AValidIdIsPolledUntilDoneAndTakenByTheCore) {
  open();
  type(fields()[0], " newid77 ");
  press("OK");
  ASSERT_EQ(control::callsOf("main_change_id").size(), 1u);
  EXPECT_EQ(control::callsOf("main_change_id")[0].args[0].value, "newid77");
  // The first poll goes out without the clock moving; the second needs the step below, and its
  // answer closes the dialog.
  EXPECT_EQ(polls(), 1u);
  EXPECT_EQ(fields().size(), 1u) << "still working";
  step();
  EXPECT_TRUE(fields().empty());
  EXPECT_EQ(polls(), 2u);
  EXPECT_TRUE(configurationText().contains("newid77"));
}

TEST_F(ChangeIdDialogTest, AFailureIsShownTranslatedAndTheDialogStays) {
  control::script("main_get_async_status", Answer{"X"});
  open();
  type(fields()[0], "newid77");
  press("OK");
  EXPECT_EQ(error(), tr("Prompt") + ": " + tr("X"));
}

TEST_F(ChangeIdDialogTest, ClosingStopsThePoll) {
  // A blank status means the change is still under way, so this script keeps the dialog polling
  // until it is closed.
  control::script("main_get_async_status", Answer{" "});
  open();
  type(fields()[0], "newid77");
  press("OK");
  step();
  const size_t before = polls();
  EXPECT_GE(before, 2u);
  press("Cancel");
  EXPECT_TRUE(fields().empty());
  // 300 ms would be enough for three more polls if closing had not ended them.
  for (int i = 0; i < 3; ++i) step();
  EXPECT_LE(polls(), before + 1) << "at most the poll that was already waiting";
}

}  // namespace
}  // namespace security_test

namespace security_test {
namespace {

TEST_F(SecurityDialogTest, ConfirmRunsItsCallbackOnlyOnOkAfterClosing) {
  int confirmed = 0;
  auto& manager = common::windowDialogManager(engine());
  dialog::CommonConfirmDialog(manager, "Sure?", [&] {
    // The callback looks for the dialog's text itself, because only from inside can it be seen
    // that closing came before the call.
    EXPECT_FALSE(findByText<QLabel>(window->view(), "Sure?")) << "closed first";
    ++confirmed;
  });
  ASSERT_TRUE(test_support::pumpUntil([this] { return findByText<QLabel>(window->view(), "Sure?"); }));
  press("Cancel");
  EXPECT_EQ(confirmed, 0);
  dialog::CommonConfirmDialog(manager, "Sure?", [&] { ++confirmed; });
  ASSERT_TRUE(test_support::pumpUntil([this] { return findByText<QLabel>(window->view(), "Sure?"); }));
  press("OK");
  EXPECT_EQ(confirmed, 1);
}

}  // namespace
}  // namespace security_test
