/*
 * Checks that an ID is regrouped while it is being edited, with the cursor kept where the user
 * expects it. The same behaviour is tested at three levels: the edit function alone, with the
 * values before and after an edit; the controller, which holds the shown text and gives out the ID
 * without blanks; and a real line edit driven by key events. The last test binds controller and
 * line edit and checks that a change on either side reaches the other.
 */
#include "common/formatter/id_text_input.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "qt_test_support.h"

namespace common {
// Sits in the namespace of TextEditingValue because the test library finds printers by
// argument-dependent lookup.
void PrintTo(const TextEditingValue& value, std::ostream* out) {
  *out << '"' << value.text.toStdString() << "\" selection " << value.selectionBase << ".." << value.selectionExtent
       << " composing " << value.composing.start << ".." << value.composing.end;
}
}  // namespace common

namespace {

using common::IDTextInputFormatter;
using common::TextEditingValue;
using common::TextRange;

// Makes a value with a collapsed selection: base and extent are the same position. The composing
// range keeps its default, so rows about composing spell out the whole value.
TextEditingValue at(const char* text, int cursor) {
  return {.text = text, .selectionBase = cursor, .selectionExtent = cursor};
}

// The value before the edit, the value the edit alone would leave, and the value expected once the
// text has been regrouped.
struct EditCase {
  // Also becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  TextEditingValue before;
  TextEditingValue after;
  TextEditingValue shown;
};
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class IdEditHookTest : public testing::TestWithParam<EditCase> {};

TEST_P(IdEditHookTest, ShowsTheRegroupedText) {
  EXPECT_EQ(IDTextInputFormatter::formatEditUpdate(GetParam().before, GetParam().after), GetParam().shown);
}

// Where text changes, the expected cursor keeps the same number of characters behind it. In
// TypeInside, "1239 456" with the cursor at 4 has four characters after it; "1 239 456" is nine
// long, so the cursor lands at 9 - 4 = 5. In CursorClampedAtStart 14 characters follow but the
// result has six, and the negative position becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Edits, IdEditHookTest,
    testing::Values(
        EditCase{"TypeAtEnd", at("123", 3), at("1234", 4), at("1 234", 5)},
        EditCase{"DeleteAtEnd", at("1 234", 5), at("1 23", 4), at("123", 3)},
        EditCase{"PasteIntoEmpty", at("", 0), at("123 456 789", 11), at("123 456 789", 11)},
        EditCase{"PasteUngrouped", at("", 0), at("123456789", 9), at("123 456 789", 11)},
        EditCase{"PasteWithLetters", at("", 0), at("ab 12", 5), at("ab 12", 5)},
        // Backspace behind the blank of "1 234": the blank comes back and the cursor stays behind it.
        EditCase{"BackspaceOverBlank", at("1 234", 2), at("1234", 1), at("1 234", 2)},
        // Typing inside keeps the cursor in front of the characters that followed it.
        EditCase{"TypeInside", at("123 456", 3), at("1239 456", 4), at("1 239 456", 5)},
        EditCase{"TypeAtStart", at("123", 0), at("9123", 1), at("9 123", 2)},
        EditCase{"RelayMarker", at("123456789/", 10), at("123456789/r", 11), at("123 456 789/r", 13)},
        // A selection that replaced text collapses behind the typed character.
        EditCase{"SelectionCollapses",
                 {.text = "123 456", .selectionBase = 0, .selectionExtent = 7},
                 {.text = "1234567", .selectionBase = 2, .selectionExtent = 7},
                 at("1 234 567", 9)},
        // Unchanged text passes through, selection and all.
        EditCase{"CursorMoveOnly", at("1 234", 5), at("1 234", 1), at("1 234", 1)},
        EditCase{"SelectionOnly",
                 at("1 234", 5),
                 {.text = "1 234", .selectionBase = 0, .selectionExtent = 3},
                 {.text = "1 234", .selectionBase = 0, .selectionExtent = 3}},
        // The composing range is kept as it came.
        EditCase{"KeepsComposing",
                 at("12", 2),
                 {.text = "1234", .selectionBase = 4, .selectionExtent = 4, .composing = TextRange{2, 4}},
                 {.text = "1 234", .selectionBase = 5, .selectionExtent = 5, .composing = TextRange{2, 4}}},
        EditCase{"EmptyKeepsSelection",
                 at("1", 1),
                 {.text = "", .selectionBase = 0, .selectionExtent = 0, .composing = TextRange{0, 0}},
                 {.text = "", .selectionBase = 0, .selectionExtent = 0, .composing = TextRange{0, 0}}},
        // Blanks that followed the cursor vanish in formatting: the cursor stays inside the text.
        EditCase{"CursorClampedAtStart", at("1", 0), at("12345         ", 0), at("12 345", 0)}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(IdTextEditingControllerTest, IdReadsAndWritesTheRawId) {
  // Text that is no number is shown as given, so a placeholder can stand in the field.
  common::IDTextEditingController controller("Generating ...");
  EXPECT_EQ(controller.text(), "Generating ...");
  int told = 0;
  auto subscription = controller.listen([&] { ++told; });
  controller.setId("987654321");
  EXPECT_EQ(controller.text(), "987 654 321");
  EXPECT_EQ(controller.id(), "987654321");
  // One setId is one notification: grouping the text must not tell the listener a second time.
  EXPECT_EQ(told, 1);
  // Text set directly may already hold blanks. The ID loses them but keeps the marker.
  controller.setText("123 456 789/r");
  EXPECT_EQ(controller.id(), "123456789/r");
}

class IdLineEditTest : public testing::Test {
 protected:
  void SetUp() override {
    // A widget cannot be created before the application object exists, so this comes first.
    test_support::ensureQtApp();
    field_ = std::make_unique<QLineEdit>();
    IDTextInputFormatter::install(field_.get());
  }
  std::unique_ptr<QLineEdit> field_;
};

TEST_F(IdLineEditTest, TypingShowsGroupsWithTheCursorInPlace) {
  QTest::keyClicks(field_.get(), "123456789");
  EXPECT_EQ(field_->text(), "123 456 789");
  EXPECT_EQ(field_->cursorPosition(), 11);
  field_->setCursorPosition(3);  // behind "123"
  QTest::keyClick(field_.get(), Qt::Key_0);
  // The key first gives "1230 456 789" with the cursor at 4 and eight characters behind it.
  // Regrouped, the text is 13 long, and 13 - 8 = 5.
  EXPECT_EQ(field_->text(), "1 230 456 789");
  EXPECT_EQ(field_->cursorPosition(), 5);
  QTest::keyClick(field_.get(), Qt::Key_Backspace);
  EXPECT_EQ(field_->text(), "123 456 789");
  EXPECT_EQ(field_->cursorPosition(), 3);
  QTest::keyClick(field_.get(), Qt::Key_End);
  // Each Backspace regroups the text before the next one arrives: "12 345 678", "1 234 567", "123
  // 456", "12 345".
  for (int i = 0; i < 4; ++i) QTest::keyClick(field_.get(), Qt::Key_Backspace);
  EXPECT_EQ(field_->text(), "12 345");
  field_->setCursorPosition(3);  // behind the blank
  // Only the blank is deleted, leaving "12345" with three digits behind the cursor. Grouping puts
  // the blank back, so neither text nor cursor changes.
  QTest::keyClick(field_.get(), Qt::Key_Backspace);
  EXPECT_EQ(field_->text(), "12 345");
  EXPECT_EQ(field_->cursorPosition(), 3);
}

TEST_F(IdLineEditTest, ControllerAndFieldAgree) {
  auto controller = std::make_shared<common::IDTextEditingController>();
  // Binds after SetUp has installed the formatter, so the field regroups its text and the
  // controller must report the grouped form.
  controller->bind(field_.get());
  QTest::keyClicks(field_.get(), "1234");
  EXPECT_EQ(controller->text(), "1 234");
  EXPECT_EQ(controller->id(), "1234");
  controller->setId("987654321");
  EXPECT_EQ(field_->text(), "987 654 321");
  QTest::keyClicks(field_.get(), "x");
  // The letter makes the text non-numeric. It is then left as it is, including the blanks that
  // earlier grouping put in.
  EXPECT_EQ(field_->text(), "987 654 321x");
}

}  // namespace
