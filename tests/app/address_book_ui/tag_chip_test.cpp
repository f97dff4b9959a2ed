// The tag chip against the local account server: its look, its gestures with and without the action menu,
// and the menu's rename, colour and delete steps with what reaches the server.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ab_ui_fixture.h"
#include "common/widgets/dialog/add_tag_dialog.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/dialog/color_picker_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/hsv_color_wheel.h"
#include "toolkit_fixture.h"

namespace {

using namespace ab_ui_test;

// Colours are 32-bit ARGB with the alpha in the top byte, the layout QColor::rgba() returns. The
// leading FF makes this green opaque, and without it the pixel comparisons would fail.
constexpr uint32_t kWork = 0xFF00AA00;

// Puts single chips straight on the page, without the pane around them. Taps change selection_, a
// Selection owned by the test, while menu actions go through the app's own model to the local
// server. Results are therefore read in three places: selection_ for gestures, ab() for what the
// app holds, and the requests or books_ for what the server received. ab().selectedTags() is
// separate from selection_, and renaming is checked against the former.
class TagChipTest : public AbUiTest {
 protected:
  void SetUp() override {
    // The base class goes first, since books_ and the app used below come from it.
    AbUiTest::SetUp();
    auto personal = book("p1", "My address book", true);
    personal.tags = {tag("work", kWork), tag("home", 0xFFAA0000), tag("Lab", 0xFF0000AA)};
    personal.peers = {peer("111111111", {"work"})};
    books_->addBook(personal);
    pullBooks();
    selection_ = std::make_shared<AddressBookTag::Selection>();
  }

  // A chip on the page whose tap toggles its name in selection_.
  AddressBookTag* chip(const std::string& name, bool withMenu) {
    // The callback captures this local shared_ptr by value, so it shares ownership of the
    // Selection and needs no pointer to the fixture.
    auto selection = selection_;
    auto made = new AddressBookTag(window(), name, selection, [selection, name] {
      const auto& items = selection->items();
      auto it = std::find(items.begin(), items.end(), name);
      if (it == items.end()) {
        selection->add(name);
      } else {
        selection->removeAt(static_cast<size_t>(it - items.begin()));
      }
    }, withMenu, page());
    page()->layout()->addWidget(made);
    made->show();
    // Callers click at the chip's centre and read its pixels, so it must be laid out first. EXPECT
    // is used because a gtest ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(waitFor([&] { return made->isVisible() && made->width() > 0; }));
    return made;
  }
  QPoint middle(QWidget* widget) { return widget->rect().center(); }
  // Null once the dialog has closed, which is how the tests tell a refused name from an accepted
  // one.
  common::DialogTextField* renameField() { return visibleNamed<common::DialogTextField>(root(), "renameField"); }
  // Puts the text into the rename field and submits with Enter.
  void submitRename(const QString& text) {
    // The dialog must be open, as the field is used without a check. It starts out holding the old
    // name or the last refused entry, so it is emptied before typing.
    QLineEdit* edit = renameField()->edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeInto(edit, text);
    pressKey(edit, Qt::Key_Return);
    toolkit_test::settle();
  }
  void openTagMenu(AddressBookTag* chip, const QString& entry) {
    rightClick(chip, middle(chip));
    ASSERT_TRUE(waitFor([&] { return !menuTexts().isEmpty(); })) << "no menu";
    pickMenuItem(entry);
    toolkit_test::settle();
  }
  // Looks in the server's copy of the book, not in the app's model, so a hit proves that a change
  // arrived. A JSON null is returned when no tag has the name.
  Json serverTag(const std::string& name) {
    for (const Json& held : books_->book("p1").tags) {
      if (held["name"] == name) return held;
    }
    return nullptr;
  }

  std::shared_ptr<AddressBookTag::Selection> selection_;
};

TEST_F(TagChipTest, UntaggedHasNoDotAndTheTranslatedWordAndIsFilledWithTheAccentWhenSelected) {
  const auto look = address_book_tag::chipLook(window(), "Untagged", false);
  EXPECT_FALSE(look.dot);
  EXPECT_EQ(look.text.toStdString(), tr("Untagged"));
  EXPECT_TRUE(address_book_tag::chipLook(window(), "work", false).dot);

  AddressBookTag* untagged = chip("Untagged", true);
  AddressBookTag* work = chip("work", true);
  // The dot is centred 10 pixels from the left edge. The later samples at x = 2 lie to the left of
  // it and so read the chip's fill.
  const QPoint dotCentre(10, work->height() / 2);
  EXPECT_EQ(pixelAt(work, dotCentre).rgba(), kWork) << "an unselected chip's dot has the tag colour";
  leftClick(untagged, middle(untagged));
  leftClick(work, middle(work));
  ASSERT_EQ(selection_->items(), (std::vector<std::string>{"Untagged", "work"}));
  toolkit_test::settle();
  // "Untagged" has no tag colour, so it is filled with the accent, whereas "work" is filled with
  // its own green.
  EXPECT_EQ(pixelAt(untagged, QPoint(2, untagged->height() / 2)).rgba(), 0xFF489DFAu);
  EXPECT_EQ(pixelAt(work, QPoint(2, work->height() / 2)).rgba(), kWork);
  EXPECT_EQ(pixelAt(work, dotCentre).rgba(), 0xFFFFFFFFu) << "a selected chip's dot is white";
}

TEST_F(TagChipTest, TheMenuIsOfferedOnlyWithItAndNeverForUntagged) {
  struct Case {
    const char* name;
    bool withMenu;
    bool menu;
  };
  for (const Case& c : {Case{"work", true, true}, Case{"work", false, false}, Case{"Untagged", true, false}}) {
    SCOPED_TRACE(std::string(c.name) + (c.withMenu ? " with menu" : " without menu"));
    selection_->clear();
    AddressBookTag* made = chip(c.name, c.withMenu);
    rightClick(made, middle(made));
    toolkit_test::settle();
    if (c.menu) {
      EXPECT_EQ(menuTexts(), (QStringList{"Rename", "Change Color", "Delete"}));
      // Closed before the long press, which would otherwise find this menu still open and take it
      // for its own.
      material_mod_popup_menu::closeMenuOf(peers_test::openMenuItems(window()).front());
    } else {
      EXPECT_TRUE(menuTexts().isEmpty());
    }
    EXPECT_TRUE(selection_->items().empty()) << "a right click does not select";
    // A long press opens the menu where it is offered and does not select.
    QTest::mousePress(made, Qt::LeftButton, {}, middle(made));
    // The button stays down during the wait so that a long press can be recognised. Where no menu
    // is offered the full second passes.
    EXPECT_EQ(withinClock(std::chrono::milliseconds(1000), [&] { return !menuTexts().isEmpty(); }), c.menu);
    QTest::mouseRelease(made, Qt::LeftButton, {}, middle(made));
    // Where a menu opened, the long press used up the gesture and the release selects nothing.
    // Without a menu the release counts as an ordinary tap and selects, so the selection is empty
    // exactly when c.menu is true.
    EXPECT_EQ(selection_->items().empty(), c.menu);
    if (auto open = peers_test::openMenuItems(window()); !open.empty()) material_mod_popup_menu::closeMenuOf(open.front());
    // A tap toggles, so a name left over from the long press would be removed by the next tap
    // instead of added.
    selection_->clear();
    leftClick(made, middle(made));
    EXPECT_EQ(selection_->items(), std::vector<std::string>{c.name}) << "a primary tap selects";
    delete made;
  }
}

TEST_F(TagChipTest, RenameRefusesBlanksAndAnotherTagsNameAndKeepsTheSelection) {
  ab().selectedTags() = {"work"};
  AddressBookTag* work = chip("work", true);
  openTagMenu(work, "Rename");
  ASSERT_NE(renameField(), nullptr);
  EXPECT_EQ(renameField()->edit()->text(), "work");
  EXPECT_TRUE(renameField()->edit()->hasFocus());

  // Blanks at the ends are dropped before the checks: three spaces become empty, and " Lab "
  // becomes "Lab", which is already another tag.
  for (auto [typed, error] : {std::pair{"   ", "Can not be empty"}, std::pair{"home", "Already exists"}, std::pair{" Lab ", "Already exists"}}) {
    SCOPED_TRACE(typed);
    submitRename(typed);
    ASSERT_NE(renameField(), nullptr) << "the dialog stays open";
    EXPECT_EQ(renameField()->errorText(), tr(error));
  }
  EXPECT_TRUE(requestsTo("/api/ab/tag/rename/").empty());

  // The comparison is case-sensitive: "Home" is not "home".
  submitRename(" Home ");
  EXPECT_TRUE(waitFor([&] { return renameField() == nullptr; }));
  const HttpRequest sent = awaitRequest("/api/ab/tag/rename/p1");
  // The body carries the name without the blanks typed around it.
  EXPECT_EQ(Json::parse(sent.body), (Json{{"old", "work"}, {"new", "Home"}}));
  EXPECT_TRUE(waitFor([&] { return ab().selectedTags() == std::vector<std::string>{"Home"}; }))
      << "the renamed tag stays selected";
  EXPECT_FALSE(serverTag("Home").is_null());
}

TEST_F(TagChipTest, RenameToItsOwnNameOrCancelClosesWithoutAChange) {
  AddressBookTag* work = chip("work", true);
  // The second entry is the old name once its blanks are gone, so both count as no change and not
  // as a clash with an existing tag.
  for (const char* typed : {"work", "  work "}) {
    SCOPED_TRACE(typed);
    openTagMenu(work, "Rename");
    submitRename(typed);
    EXPECT_TRUE(waitFor([&] { return renameField() == nullptr; }));
  }
  openTagMenu(work, "Rename");
  pressKey(renameField()->edit(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return renameField() == nullptr; }));
  openTagMenu(work, "Rename");
  toolkit_test::click(toolkit_test::findByText<QPushButton>(root(), QString::fromStdString(tr("Cancel"))));
  EXPECT_TRUE(waitFor([&] { return renameField() == nullptr; }));
  // That nothing was sent can only be shown by giving a late request time to arrive.
  elapse(std::chrono::seconds(2));
  EXPECT_TRUE(requestsTo("/api/ab/tag/rename/").empty());
  EXPECT_TRUE(menuTexts().isEmpty());
}

TEST_F(TagChipTest, ChangeColorSendsOnlyANewColour) {
  AddressBookTag* work = chip("work", true);
  auto okButton = [&] { return toolkit_test::findByText<QPushButton>(root(), QString::fromStdString(tr("OK"))); };
  // The label with the hex value exists only in the picker, so it also serves as the sign that the
  // dialog is open.
  auto picker = [&] { return visibleNamed<QWidget>(root(), "pickedHex"); };
  // Cancelled, then confirmed unchanged.
  openTagMenu(work, "Change Color");
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(picker())->text(), "#00AA00");
  EXPECT_NE(visibleNamed<QWidget>(root(), "hsvWheel"), nullptr) << "a colour outside the palette opens on the wheel";
  toolkit_test::click(toolkit_test::findByText<QPushButton>(root(), QString::fromStdString(tr("Cancel"))));
  EXPECT_TRUE(waitFor([&] { return picker() == nullptr; }));
  openTagMenu(work, "Change Color");
  toolkit_test::click(okButton());
  EXPECT_TRUE(waitFor([&] { return picker() == nullptr; }));
  elapse(std::chrono::seconds(2));
  EXPECT_TRUE(requestsTo("/api/ab/tag/update/").empty());

  // A primary colour from the palette.
  openTagMenu(work, "Change Color");
  toolkit_test::click(visibleNamed<QPushButton>(root(), "primaryPage"));
  toolkit_test::settle();
  QWidget* red = visibleNamed<QWidget>(root(), "swatch-F44336");
  ASSERT_NE(red, nullptr);
  leftClick(red, red->rect().center());
  toolkit_test::settle();
  EXPECT_EQ(static_cast<QLabel*>(picker())->text(), "#F44336");
  toolkit_test::click(okButton());
  const HttpRequest sent = awaitRequest("/api/ab/tag/update/p1");
  // The swatch and the label show six digits, but the number sent includes the alpha byte: F44336
  // goes out as FFF44336.
  EXPECT_EQ(Json::parse(sent.body), (Json{{"name", "work"}, {"color", 0xFFF44336u}}));
  EXPECT_TRUE(waitFor([&] { return ab().getCurrentAbTagColor("work") == 0xFFF44336u; }));

  // A colour off the wheel: its right edge is a full red.
  openTagMenu(work, "Change Color");
  toolkit_test::click(visibleNamed<QPushButton>(root(), "hsvPage"));
  toolkit_test::settle();
  auto wheel = visibleNamed<HsvColorWheel>(root(), "hsvWheel");
  ASSERT_NE(wheel, nullptr);
  // Hue follows the angle and saturation the distance from the centre, so the rightmost point at
  // mid-height gives hue 0. Saturation is only required to exceed 240 of 255, as a click on the
  // rim may land slightly inside.
  leftClick(wheel, QPoint(wheel->discRect().right(), wheel->discRect().center().y()));
  toolkit_test::settle();
  const QColor picked(static_cast<QLabel*>(picker())->text());
  EXPECT_EQ(picked.hsvHue(), 0) << picked.name().toStdString();
  EXPECT_GT(picked.hsvSaturation(), 240);
  toolkit_test::click(okButton());
  // The palette colour was the first request and this is the second, so back() is the one to read.
  EXPECT_TRUE(waitFor([&] { return requestsTo("/api/ab/tag/update/p1").size() == 2; }));
  EXPECT_EQ(Json::parse(requestsTo("/api/ab/tag/update/p1").back().body)["color"], picked.rgba());
}

TEST_F(TagChipTest, TheClosingStepAfterAnActionLeavesOtherDialogsOpen) {
  AddressBookTag* work = chip("work", true);
  rightClick(work, middle(work));
  ASSERT_TRUE(waitFor([&] { return !menuTexts().isEmpty(); }));
  // Done by hand instead of with openTagMenu(), which settles after the pick and could let the
  // closing step run before the other dialog is open.
  pickMenuItem("Delete");
  // A dialog that opens before the closing step runs is not what it closes.
  dialog::abAddTag(window());
  elapse(std::chrono::milliseconds(500));
  EXPECT_NE(visibleNamed<common::DialogTextField>(root(), "tagNames"), nullptr);
  EXPECT_TRUE(menuTexts().isEmpty());
}

TEST_F(TagChipTest, DeleteRemovesTheTagAtOnceWithoutAsking) {
  ab().selectedTags() = {"work", "home"};
  AddressBookTag* work = chip("work", true);
  openTagMenu(work, "Delete");
  const HttpRequest sent = awaitRequest("/api/ab/tag/p1");
  EXPECT_EQ(sent.method, "DELETE");
  // The names travel as an array in the body, even for one tag, while the path names only the
  // book.
  EXPECT_EQ(Json::parse(sent.body), Json::array({"work"}));
  // The deletion has to show on both sides, in the server's book and in the app's model, and the
  // model may follow the request with a delay.
  EXPECT_TRUE(waitFor([&] { return serverTag("work").is_null() && !ab().current().tagContainBy("work"); }));
  EXPECT_TRUE(menuTexts().isEmpty());
}

}  // namespace
