/*
 * Drives ReactiveView through rebuilds and checks which child widgets survive them. A test builds
 * a view from a function that reads observables, holds on to widgets of an early build, changes an
 * observable and waits for an exact build count before comparing. Rebuilds come later, from the
 * event loop, so a check straight after a set would still see the old build. QPointer is used for
 * widgets that may be destroyed, because it turns null where a raw pointer would dangle.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>
#include <map>

#include "engine/reactive_view.h"
#include "qt_test_support.h"

using namespace engine;

namespace {

class ReactiveViewTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureQtApp(); }
  // Compares for equality, so a view that has already built once too often does not pass as done.
  static bool rebuiltTo(const ReactiveView& view, int builds) {
    return test_support::pumpUntil([&] { return view.buildCount() == builds; });
  }
  // Qt puts off deleteLater until control is back in a suitable event loop. Sending the
  // DeferredDelete events by hand, with a null receiver for all objects, carries the deletions out
  // now, so a QPointer can then be tested for null.
  static void deleteDestroyed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Needs a container that has a layout. A spacer or nested layout would appear as a null entry,
  // so comparing the whole vector also catches stray items.
  static std::vector<QWidget*> layoutOrder(QWidget* container) {
    std::vector<QWidget*> order;
    for (int i = 0; i < container->layout()->count(); ++i) order.push_back(container->layout()->itemAt(i)->widget());
    return order;
  }
};

TEST_F(ReactiveViewTest, RebuildsInPlaceWhenSomethingItReadChanges) {
  Observable<std::string> shown("a");
  Observable<int> unread(0);
  QLabel* label = nullptr;
  ReactiveView view([&](ViewBuilder& ui) {
    label = ui.add<QLabel>();
    label->setText(QString::fromStdString(shown.get()));
  });
  QPointer<QLabel> first = label;
  EXPECT_EQ(view.buildCount(), 1);
  // The build function never calls unread.get(), so this set must not add a build to the count.
  unread.set(5);
  shown.set("b");
  shown.set("c");  // coalesced with the change before
  ASSERT_TRUE(rebuiltTo(view, 2));
  EXPECT_EQ(label, first.data());
  EXPECT_EQ(label->text(), "c");
  unread.set(6);
  // A build that must not happen cannot be waited for, so the loop runs for 30 ms to give a wrong
  // one time to show.
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(view.buildCount(), 2);
}

TEST_F(ReactiveViewTest, TypingIntoADialogKeepsTextCursorSelectionAndFocus) {
  Observable<QString> draft, error;
  int fieldsMade = 0;
  QLineEdit* name = nullptr;
  QLabel* errorLine = nullptr;
  ReactiveView view([&](ViewBuilder& ui) {
    ui.add<QLabel>()->setText("Rename");
    // The second function runs only when the field is made, so the signal is connected once;
    // connecting in the build function itself would add another connection with every build.
    name = ui.add<QLineEdit>({}, [&](QLineEdit* edit) {
      ++fieldsMade;
      // Qt emits textEdited for the user's typing but not for setText, so a text written by the
      // program does not come back as an edit.
      QObject::connect(edit, &QLineEdit::textEdited, [&](const QString& text) { draft.set(text); });
    });
    syncText(name, draft.get());
    ui.row({}, [&] {
      errorLine = ui.add<QLabel>();
      errorLine->setText(error.get());
      ui.add<QPushButton>()->setText("OK");
    });
  });
  view.show();
  name->setFocus();
  // Five keystrokes set the draft five times, yet one more build is expected, since the sets share
  // it.
  QTest::keyClicks(name, "hello");
  ASSERT_TRUE(rebuiltTo(view, 2));  // the draft it reads changed
  QTest::keyClick(name, Qt::Key_Left);
  QTest::keyClick(name, Qt::Key_Left);
  error.set("Name taken");
  ASSERT_TRUE(rebuiltTo(view, 3));
  EXPECT_EQ(errorLine->text(), "Name taken");
  EXPECT_EQ(fieldsMade, 1);
  EXPECT_EQ(name->text(), "hello");
  // Typing leaves the cursor at 5 and two Left keys bring it to 3; writing the text anew would
  // have moved it to the end.
  EXPECT_EQ(name->cursorPosition(), 3);
  EXPECT_EQ(view.focusWidget(), name);

  name->setSelection(1, 2);
  error.set("");
  ASSERT_TRUE(rebuiltTo(view, 4));
  EXPECT_EQ(name->selectedText(), "el");

  draft.set("hi");  // the model changing the field shows the new text
  ASSERT_TRUE(rebuiltTo(view, 5));
  EXPECT_EQ(name->text(), "hi");
  EXPECT_EQ(name->cursorPosition(), 2);
}

class KeyedRowsTest : public ReactiveViewTest {
 protected:
  // The base goes first because a QApplication must exist before any widget is made.
  void SetUp() override {
    ReactiveViewTest::SetUp();
    ids.assign({"a", "b", "c", "d"});
    view = std::make_unique<ReactiveView>([this](ViewBuilder& ui) {
      // Each build fills the map afresh, so the id of a removed row leaves no dangling pointer
      // behind.
      rows.clear();
      for (const std::string& id : ids.items()) {
        rows[id] = ui.row(id, [&] {
          ui.add<QLabel>()->setText(QString::fromStdString(id));
          ui.add<QCheckBox>({}, [&](QCheckBox*) { ++checksMade; });
        });
      }
    });
    // The first build has already run inside the constructor, so rows is full here.
    for (const auto& [id, row] : rows) before[id] = row;
  }
  QCheckBox* check(const std::string& id) { return rows.at(id)->findChild<QCheckBox*>(); }

  ObservableList<std::string> ids;
  std::unique_ptr<ReactiveView> view;
  std::map<std::string, QWidget*> rows;
  std::map<std::string, QPointer<QWidget>> before;
  int checksMade = 0;
};

TEST_F(KeyedRowsTest, ReorderedRowsAreTheSameWidgetsWithTheirState) {
  check("b")->setChecked(true);
  ids.assign({"d", "b", "a", "c"});
  ASSERT_TRUE(rebuiltTo(*view, 2));
  for (const auto& [id, row] : rows) EXPECT_EQ(row, before[id].data()) << id;
  EXPECT_EQ(layoutOrder(view.get()), (std::vector<QWidget*>{rows["d"], rows["b"], rows["a"], rows["c"]}));
  EXPECT_TRUE(check("b")->isChecked());
  EXPECT_FALSE(check("a")->isChecked());
  EXPECT_EQ(checksMade, 4);
}

TEST_F(KeyedRowsTest, RemovingARowDestroysExactlyThatRow) {
  QPointer<QCheckBox> removedCheck = check("c");
  ids.removeAt(2);
  ASSERT_TRUE(rebuiltTo(*view, 2));
  deleteDestroyed();
  EXPECT_TRUE(before["c"].isNull());
  EXPECT_TRUE(removedCheck.isNull());
  for (const char* id : {"a", "b", "d"}) EXPECT_EQ(rows[id], before[id].data()) << id;
  EXPECT_EQ(layoutOrder(view.get()), (std::vector<QWidget*>{rows["a"], rows["b"], rows["d"]}));

  ids.insert(1, "e");  // and adding one makes exactly one
  ASSERT_TRUE(rebuiltTo(*view, 3));
  // Four check boxes came from the first build, and only the one for "e" is added.
  EXPECT_EQ(checksMade, 5);
  EXPECT_EQ(layoutOrder(view.get()), (std::vector<QWidget*>{rows["a"], rows["e"], rows["b"], rows["d"]}));
}

TEST_F(ReactiveViewTest, UnkeyedChildrenMatchByPlaceAndKindAmongUnkeyedOnes) {
  Observable<bool> asButton(false), banner(false);
  QLineEdit* field = nullptr;
  QWidget* head = nullptr;
  ReactiveView view([&](ViewBuilder& ui) {
    if (asButton.get()) {
      head = ui.add<QPushButton>();
    } else {
      head = ui.add<QLabel>();
    }
    if (banner.get()) ui.add<QLabel>("banner")->setText("Offline");
    // This is the second unkeyed child whether or not the banner stands before it, which is why it
    // can keep its widget.
    field = ui.add<QLineEdit>();
  });
  QPointer<QLineEdit> keptField = field;
  QPointer<QWidget> label = head;
  field->setText("typed");

  banner.set(true);  // a keyed child between them moves no unkeyed one
  ASSERT_TRUE(rebuiltTo(view, 2));
  EXPECT_EQ(head, label.data());
  EXPECT_EQ(field, keptField.data());

  asButton.set(true);  // another kind in the same place replaces that one only
  ASSERT_TRUE(rebuiltTo(view, 3));
  deleteDestroyed();
  EXPECT_TRUE(label.isNull());
  EXPECT_NE(qobject_cast<QPushButton*>(head), nullptr);
  EXPECT_EQ(field, keptField.data());
  EXPECT_EQ(field->text(), "typed");
}

TEST_F(ReactiveViewTest, AScrolledListKeepsItsScrollPositionWhenItGrows) {
  ObservableList<int> lines;
  for (int i = 0; i < 60; ++i) lines.add(i);
  QScrollArea* area = nullptr;
  ReactiveView view([&](ViewBuilder& ui) {
    area = ui.add<QScrollArea>({}, [](QScrollArea* made) {
      made->setWidgetResizable(true);
      // Made here and not in the build function, since setWidget deletes the widget the area held
      // before, and the labels with it.
      made->setWidget(new QWidget);
    });
    ui.inside(area->widget(), [&] {
      for (int line : lines.items()) ui.add<QLabel>(line)->setText(QString::number(line));
    });
  });
  view.resize(200, 150);
  view.show();
  // The scroll bar has its range only after the area is laid out, and setValue clamps to that
  // range, so 300 would be lost without this wait.
  test_support::pumpFor(std::chrono::milliseconds(20));
  area->verticalScrollBar()->setValue(300);
  lines.add(60);
  ASSERT_TRUE(rebuiltTo(view, 2));
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(area->verticalScrollBar()->value(), 300);
  EXPECT_EQ(area->widget()->layout()->count(), 61);
}

TEST_F(ReactiveViewTest, AWidgetMadeWithArgumentsIsMadeOnceAndUpdatedInPlace) {
  Observable<bool> enabled(false);
  int made = 0;
  QPushButton* ok = nullptr;
  ReactiveView view([&](ViewBuilder& ui) {
    ok = ui.make({}, [&] {
      ++made;
      return new QPushButton("OK");
    });
    ok->setEnabled(enabled.get());
  });
  QPointer<QPushButton> first = ok;
  enabled.set(true);
  ASSERT_TRUE(rebuiltTo(view, 2));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ok, first.data());
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(ok->parentWidget(), &view);
}

TEST_F(ReactiveViewTest, InsideAWidgetNotBuiltHereIsRefused) {
  QWidget stranger;
  // The first build runs in the constructor, so the error thrown by inside reaches whoever
  // constructs the view.
  EXPECT_THROW(ReactiveView([&](ViewBuilder& ui) { ui.inside(&stranger, [] {}); }), std::logic_error);
}

}  // namespace
