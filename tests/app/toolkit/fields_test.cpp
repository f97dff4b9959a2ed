/*
 * Drives code and password fields, a rotating button and type-ahead list search with simulated
 * keys and clicks. Widget tests first place the widget in the window's home layout, then act on it
 * and compare its visible state with what its callbacks counted. Delays run on a manual clock, so
 * time moves when a test advances it. Pending events are settled after input so that the checks
 * see the finished state.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/widgets/animated_rotation_widget.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/text_controller.h"
#include "desktop/widgets/list_search_action_listener.h"
#include "engine/manual_clock.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace std::chrono_literals;

class FieldsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
    // Passing the home widget installs the layout on it; place() needs that layout to be there.
    new QVBoxLayout(window->home);
  }
  // Adding the field to the layout makes it a child of the home widget, which then owns it, so
  // tests pass in a bare new and never delete.
  template <typename W>
  W* place(W* field) {
    window->home->layout()->addWidget(field);
    field->show();
    settle();
    return field;
  }
  void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
    settle();
  }
  void backspace(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_Backspace);
    settle();
  }
  std::string tr(const std::string& key) { return common::translate(window->engine(), key); }

  // Declared before the window, so it is destroyed after it and outlives the widgets whose delays
  // it drives.
  engine::ManualClock clock;
  std::unique_ptr<ToolkitWindow> window;
};

TEST_F(FieldsTest, SecondFactorCodeIsReadyAtSixDigitsAndAnErrorAboveSix) {
  auto code = std::make_shared<common::TextController>();
  int ready = 0, changes = 0;
  auto field = place(new common::Dialog2FaField(
      window->engine(), {.controller = code, .onChanged = [&] { ++changes; }, .readyCallback = [&] { ++ready; }}));
  QLineEdit* edit = field->field()->edit();
  type(edit, "12345");
  EXPECT_EQ(ready, 0);
  type(edit, "6");
  EXPECT_EQ(ready, 1);
  EXPECT_FALSE(field->field()->errorText());
  // A seventh digit is let in and reported as an error; readyCallback does not run for it.
  type(edit, "7");
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(field->field()->errorText(), tr("2FA code must be 6 digits."));
  // Readiness follows from the length after a change, so deleting from seven to six digits calls
  // back again, although the error is still showing.
  backspace(edit);
  EXPECT_EQ(ready, 2) << "back to six digits";
  EXPECT_EQ(field->field()->errorText(), tr("2FA code must be 6 digits.")) << "the error stays";
  backspace(edit);
  EXPECT_FALSE(field->field()->errorText()) << "five digits clear it";
  // Seven typed digits and two deletions make nine changes.
  EXPECT_EQ(changes, 9);
  type(edit, "a b");
  EXPECT_EQ(code->text(), "12345") << "only digits get through";
}

TEST_F(FieldsTest, TheCallersErrorWins) {
  auto field = place(new common::Dialog2FaField(window->engine(), {.controller = std::make_shared<common::TextController>(),
                                                                   .errorText = "Wrong code"}));
  // Seven digits would bring up the field's own length error, so this shows which of the two
  // messages is displayed.
  type(field->field()->edit(), "1234567");
  EXPECT_EQ(field->field()->errorText(), "Wrong code");
}

TEST_F(FieldsTest, EmailCodeTakesAnySixCharactersAndTrailingBlanksCallNothing) {
  auto code = std::make_shared<common::TextController>();
  int ready = 0, changes = 0;
  auto field = place(new common::DialogEmailCodeField(
      window->engine(), {.controller = code, .onChanged = [&] { ++changes; }, .readyCallback = [&] { ++ready; }}));
  QLineEdit* edit = field->field()->edit();
  type(edit, "abcdef");
  EXPECT_EQ(ready, 1);
  // The blank after six characters raises neither count, whereas the next visible character makes
  // the input too long.
  type(edit, " ");
  EXPECT_EQ(changes, 6) << "a trailing blank";
  type(edit, "g");
  EXPECT_EQ(field->field()->errorText(), tr("Email verification code must be 6 characters."));
  edit->clear();
  settle();
  EXPECT_FALSE(field->field()->errorText());
}

TEST_F(FieldsTest, PasswordStartsHiddenAndTheEyeFlipsIt) {
  auto password = place(new common::PasswordWidget(window->engine(), {.controller = std::make_shared<common::TextController>()}));
  QLineEdit* edit = password->field()->edit();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(edit->hasFocus());
  // The focus request waits on the clock, which is why the field has no focus before this step.
  clock.advance(50ms);
  settle();
  EXPECT_TRUE(edit->hasFocus()) << "auto-focus after 50 ms";
  click(password->eye());
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  click(password->eye());
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->field()->findChild<QLabel*>()->text().toStdString(), tr("Password"));
  EXPECT_EQ(edit->placeholderText().toStdString(), tr("Enter your password"));
}

TEST_F(FieldsTest, APasswordWithoutAutoFocusTakesNoFocus) {
  auto password = place(new common::PasswordWidget(
      window->engine(), {.controller = std::make_shared<common::TextController>(), .autoFocus = false}));
  // Well past the 50 ms after which an auto-focusing field takes the focus.
  clock.advance(200ms);
  settle();
  EXPECT_FALSE(password->field()->edit()->hasFocus());
}

TEST_F(FieldsTest, TwoPressesGiveTwoTurns) {
  int presses = 0;
  auto spinner = place(new common::AnimatedRotationWidget(QIcon(), "Refresh", [&] { ++presses; }));
  // No time passes between the presses, so each one has to add its turn at once.
  click(spinner);
  click(spinner);
  EXPECT_EQ(presses, 2);
  EXPECT_DOUBLE_EQ(spinner->turns(), 2.0);
}

TEST_F(FieldsTest, ASpinningControlTurnsUntilTheTurnInWhichSpinningEnds) {
  auto spinner = place(new common::AnimatedRotationWidget(QIcon(), "Refresh", {}));
  // The rise to spinning counts a turn immediately; after that one more is counted per 200 ms. So
  // 199 ms leaves the count at 1, the next millisecond makes it 2 and another 400 ms makes it 4.
  spinner->setSpinning(true);
  EXPECT_DOUBLE_EQ(spinner->turns(), 1.0);
  spinner->setSpinning(true);  // no rise, no turn
  EXPECT_DOUBLE_EQ(spinner->turns(), 1.0);
  clock.advance(199ms);
  EXPECT_DOUBLE_EQ(spinner->turns(), 1.0);
  clock.advance(1ms);
  EXPECT_DOUBLE_EQ(spinner->turns(), 2.0);
  clock.advance(400ms);
  EXPECT_DOUBLE_EQ(spinner->turns(), 4.0);
  // Stops the spin halfway through the fourth turn, which is already counted, so the total stays
  // at 4.
  clock.advance(100ms);
  spinner->setSpinning(false);
  clock.advance(1000ms);
  EXPECT_DOUBLE_EQ(spinner->turns(), 4.0) << "the turn under way ends, no other starts";
  // A press while spinning turns once more; the spin then goes on from that turn alone.
  spinner->setSpinning(true);
  // Restarting makes 5 and the press 6. The following 200 ms may add just one: if the old timing
  // ran on beside the press's, the count would reach 8.
  click(spinner);
  EXPECT_DOUBLE_EQ(spinner->turns(), 6.0);
  clock.advance(200ms);
  EXPECT_DOUBLE_EQ(spinner->turns(), 7.0);
  spinner->hide();
  clock.advance(1000ms);
  EXPECT_DOUBLE_EQ(spinner->turns(), 7.0) << "a hidden control stops turning";
}

TEST_F(FieldsTest, TypeAheadStartsAfterAPauseAndARepeatedLetterMeansNext) {
  // One key press: the pause before it, the action it must return and the buffer text it must
  // leave.
  struct Step {
    QChar key;
    std::chrono::milliseconds after;
    desktop::ListSearchAction action;
    QString buffer;
  };
  using A = desktop::ListSearchAction;
  // A pause of exactly 1500 ms still extends the buffer, giving "ab", while 1501 ms starts afresh
  // with "c". Letters are stored in lower case, so 'C' after "c" counts as a repeat: it asks for
  // the next match and leaves the buffer as it was.
  const std::vector<Step> steps = {
      {'A', 0ms, A::search, "a"},    {'a', 100ms, A::next, "a"},   {'b', 1500ms, A::search, "ab"},
      {'c', 1501ms, A::search, "c"}, {'C', 10ms, A::next, "c"},    {'d', 10ms, A::search, "cd"},
  };
  desktop::TimeoutStringBuffer buffer;
  for (const auto& step : steps) {
    clock.advance(step.after);
    EXPECT_EQ(buffer.input(step.key), step.action) << step.key.toLatin1();
    EXPECT_EQ(buffer.text(), step.buffer) << step.key.toLatin1();
  }
}

TEST_F(FieldsTest, TheListenerHandsTheBufferToSearchOrNext) {
  std::vector<std::string> calls;
  auto listener = place(new desktop::ListSearchActionListener(
      new QLabel("rows"), [&](const QString& text) { calls.push_back("next " + text.toStdString()); },
      [&](const QString& text) { calls.push_back("search " + text.toStdString()); }));
  EXPECT_TRUE(listener->hasFocus());
  QTest::keyClick(listener, Qt::Key_F);
  QTest::keyClick(listener, Qt::Key_F);
  // Shift alone must neither call back nor disturb the buffer. The clock stands still here, so the
  // O that follows still joins the F.
  QTest::keyClick(listener, Qt::Key_Shift);
  QTest::keyClick(listener, Qt::Key_O);
  EXPECT_EQ(calls, (std::vector<std::string>{"search f", "next f", "search fo"}));
}

}  // namespace
}  // namespace toolkit_test
