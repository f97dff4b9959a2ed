/*
 * Opens popup menus in a test window and checks their placement, clicks, switches, keyboard
 * control and submenus. Entries are built into items and shown through a task that ends when the
 * menu closes; the menu's body is then found under the topmost overlay entry. Whether a menu is
 * open is read from the overlay, where each level has a barrier of a known object name. Placement
 * rules are also checked directly through the geometry functions, with no window involved.
 */
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "common/overlay_host.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/menu_button.h"
#include "desktop/widgets/popup_menu.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace mm = material_mod_popup_menu;
namespace pm = popup_menu;

// The fixed width makes menu widths predictable whatever the font. The label has no parent yet, so
// whoever receives it must take it over.
QLabel* fixedLabel(const QString& text, int width) {
  auto label = new QLabel(text);
  label->setFixedWidth(width);
  return label;
}

// The widgets of a class without its own meta object (findChildren would match its Qt base).
template <typename T>
std::vector<T*> childrenOf(QWidget* root) {
  std::vector<T*> out;
  // Callers index the result by row, so the order in which findChildren meets the widgets must be
  // kept.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (auto t = dynamic_cast<T*>(w)) out.push_back(t);
  }
  return out;
}

class MenuTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
  }
  // Opens the entries' menu at a point of the window (`shown` tells when awaiting it ended); answers its body.
  mm::MenuBody* open(const pm::MenuEntries& entries, QPoint at) {
    auto items = pm::buildItems(entries, window->home);
    // Each call replaces the previous task state, so shown speaks for the latest menu alone.
    shown = test_support::startTask(
        mm::showMenu(window->home, items, mm::RelativeRect::fromPoint(at, window->view()->size())));
    settle();
    // The menu just opened is the last overlay entry; with a submenu open, the last one is the
    // submenu's.
    QWidget* barrier = common::windowOverlay(window->engine())->entries().back();
    auto bodies = childrenOf<mm::MenuBody>(barrier);
    // Null when no body turned up, so tests assert the result before using it.
    return bodies.empty() ? nullptr : bodies.front();
  }
  // The builder copies text and width, because it runs later, when the entry is turned into a
  // widget and its style is known.
  std::shared_ptr<pm::MenuEntryButton> button(const QString& text, int width, std::function<void()> proc) {
    return std::make_shared<pm::MenuEntryButton>([text, width](const pm::TextStyle& style) {
      auto label = fixedLabel(text, width);
      label->setStyleSheet(style.css());
      return label;
    }, std::move(proc), QMargins());
  }
  bool menuOpen() {
    for (auto& entry : common::windowOverlay(window->engine())->entries()) {
      // An overlay entry may be null, hence the test before its name is read.
      if (entry && entry->objectName() == "menuBarrier") return true;
    }
    return false;
  }
  // The index counts selectable rows and skips dividers. The click goes to the innermost child at
  // the row's centre, with the point mapped into that child, since a direct event to the row would
  // bypass a label or check box lying on top.
  void clickItem(mm::MenuBody* body, int index) {
    auto items = childrenOf<mm::PopupMenuItem>(body);
    QWidget* item = items.at(static_cast<size_t>(index));
    QPoint center = item->rect().center();
    QWidget* target = item->childAt(center);
    clickAt(target ? target : item, target ? target->mapFrom(item, center) : center);
  }

  std::unique_ptr<ToolkitWindow> window;
  // Its ended flag turns true once awaiting the menu is over, which can be later than the menu's
  // disappearance; tests therefore pump events until it does.
  std::shared_ptr<test_support::TaskState<void>> shown;
};

TEST_F(MenuTest, AMenuIsAsWideAsItsWidestItemAndHasNoMinimum) {
  auto body = open({button("narrow", 60, {})}, QPoint(10, 10));
  ASSERT_TRUE(body);
  // The entry has empty margins, so nothing is added to the label's 60.
  EXPECT_EQ(body->width(), 60);
  EXPECT_EQ(body->geometry().topLeft(), QPoint(10, 10));
  EXPECT_EQ(body->height(), 20 + 16) << "one item of 20 with 8 above and below";
}

TEST_F(MenuTest, NearTheRightEdgeTheMenuTouchesIt) {
  auto body = open({button("wide", 120, {}), button("less", 80, {})}, QPoint(790, 100));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->width(), 120);
  // QRect::right() is the last column inside the rectangle, so touching the edge means width minus
  // one.
  EXPECT_EQ(body->geometry().right(), window->view()->width() - 1);
  EXPECT_EQ(body->y(), 100);
}

TEST_F(MenuTest, ATallMenuStartsAtTheTopAndScrolls) {
  pm::MenuEntries entries;
  // At 20 pixels a row, as in the single-item menu, sixty rows need 1200 and cannot fit below y
  // 300. The menu moves up to the top first and scrolls for the rest.
  for (int i = 0; i < 60; ++i) entries.push_back(button(QString("item %1").arg(i), 90, {}));
  auto body = open(entries, QPoint(20, 300));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->y(), 0);
  EXPECT_EQ(body->height(), window->view()->height());
  EXPECT_GT(body->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
}

TEST_F(MenuTest, DismissOnClickedClosesThenDismissesThenActs) {
  std::vector<std::string> order;
  // Each callback notes whether the menu is still open when it runs, so the plain words in the
  // expected list prove that closing came before both.
  auto entry = button("go", 60, [&] { order.push_back(menuOpen() ? "action (open)" : "action"); });
  entry->dismissOnClicked = true;
  entry->dismissCallback = [&] { order.push_back(menuOpen() ? "dismiss (open)" : "dismiss"); };
  clickItem(open({entry}, QPoint(10, 10)), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "action"}));
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown->ended; })) << "awaiting the menu ends with none";

  order.clear();
  auto stays = button("stay", 60, [&] { order.push_back("action"); });
  // This menu's entry does not dismiss, so it is still open when the test ends.
  clickItem(open({stays}, QPoint(10, 10)), 0);
  EXPECT_EQ(order, std::vector<std::string>{"action"});
  EXPECT_TRUE(menuOpen()) << "without dismissOnClicked the menu stays";
}

// A short entry in a wide menu takes a click anywhere on its row, as the window delivers it.
TEST_F(MenuTest, AClickBesideAShortEntrysTextRunsTheEntry) {
  std::vector<std::string> ran;
  auto shortEntry = button("go", 40, [&] { ran.push_back("go"); });
  shortEntry->dismissOnClicked = true;
  auto body = open({shortEntry, button("a much wider entry", 240, {})}, QPoint(10, 10));
  ASSERT_TRUE(body);
  QWidget* item = childrenOf<mm::PopupMenuItem>(body).at(0);
  QWindow* handle = window->view()->window()->windowHandle();
  ASSERT_NE(handle, nullptr);
  // The wider entry stretches both rows to 240, so this point lies at x 230, far right of the 40
  // pixels the short label asks for.
  const QPoint beside(item->width() - 10, item->height() / 2);
  // Sent to the native window rather than to a chosen widget, so Qt's own hit testing decides who
  // gets the click.
  QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(item->mapToGlobal(beside)));
  settle();
  EXPECT_EQ(ran, std::vector<std::string>{"go"});
  EXPECT_FALSE(menuOpen());
}

TEST_F(MenuTest, ADisabledEntryIsGreyRunsNothingAndCloses) {
  int runs = 0;
  auto entry = button("off", 60, [&] { ++runs; });
  entry->enabled = std::make_shared<engine::Observable<bool>>(false);
  auto body = open({std::make_shared<pm::MenuEntryDivider>(), entry}, QPoint(10, 10));
  ASSERT_TRUE(body);
  auto label = findByText<QLabel>(body, "off");
  ASSERT_TRUE(label);
  // The entry's builder writes the style it is handed into the label's style sheet, so the grey
  // can be looked up there by name.
  EXPECT_TRUE(label->styleSheet().contains(common::MyTheme::lightTheme().disabledText.name(QColor::HexArgb)))
      << label->styleSheet().toStdString();
  ASSERT_EQ(childrenOf<mm::PopupMenuDivider>(body).size(), 1u);
  EXPECT_EQ(childrenOf<mm::PopupMenuDivider>(body)[0]->height(), 3);
  // Index 0 is the disabled entry although the divider stands above it. The click closes the menu
  // without running the action.
  clickItem(body, 0);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(menuOpen());
}

QCoro::Task<bool> answer(bool value) { co_return value; }
// As a plain function it keeps its arguments in the coroutine frame; a lambda coroutine's captures
// would live just as long as the lambda object. The vector is held by pointer and must outlive the
// task.
QCoro::Task<> record(std::vector<bool>* sets, bool value) {
  sets->push_back(value);
  co_return;
}

TEST_F(MenuTest, ASwitchShowsWhatItsGetterReports) {
  std::vector<bool> sets;
  // The getter reports false whatever is set, which imitates a setting that was refused.
  auto refused = pm::MenuEntrySwitch::make(
      pm::SwitchType::scheckbox, "Refused", [] { return answer(false); },
      [&sets](bool value) { return record(&sets, value); });
  auto shared = std::make_shared<engine::Observable<bool>>(false);
  auto sync = std::make_shared<pm::MenuEntrySwitchSync>(pm::SwitchType::scheckbox, "Sync", shared,
                                                        [&sets](bool value) { return record(&sets, value); });
  auto body = open({refused, sync}, QPoint(10, 10));
  ASSERT_TRUE(body);
  auto boxes = body->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 2);
  clickItem(body, 0);
  EXPECT_TRUE(test_support::pumpUntil([&] { return !sets.empty(); }));
  // Gives the switch time to ask its getter again after the setter ran, so a wrongly ticked box
  // would show by now.
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(sets, std::vector<bool>{true});
  EXPECT_FALSE(refused->current().get());
  EXPECT_FALSE(boxes[0]->isChecked()) << "the old value stays";
  // The setter passed here merely records the value, so the shared observable turning true is the
  // entry's own doing.
  boxes[1]->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return boxes[1]->isChecked(); }));
  EXPECT_TRUE(shared->get());
  EXPECT_EQ(sets, (std::vector<bool>{true, true}));
  sets.clear();
  (void)refused->setOption(std::nullopt);
  test_support::pumpFor(std::chrono::milliseconds(10));
  // An empty option is no choice, so the setter must not be called.
  EXPECT_TRUE(sets.empty());
}

TEST_F(MenuTest, ASwitchKeepsItsCheckBoxApartFromItsTextInTheWidestEntry) {
  auto on = std::make_shared<engine::Observable<bool>>(true);
  auto entry = std::make_shared<pm::MenuEntrySwitchSync>(pm::SwitchType::scheckbox, "Show quality monitor", on,
                                                         [](bool) -> QCoro::Task<> { co_return; });
  auto body = open({entry}, QPoint(10, 10));
  ASSERT_TRUE(body);
  auto label = findByText<QLabel>(body, "Show quality monitor");
  auto box = body->findChild<QCheckBox*>();
  ASSERT_TRUE(label && box);
  // Measured from the text itself, because the label may be wider than what it shows. Both ends
  // are mapped into the body so that they can be compared.
  const int textEnd = label->mapTo(body, QPoint(label->fontMetrics().horizontalAdvance(label->text()), 0)).x();
  const int boxStart = box->mapTo(body, QPoint(0, 0)).x();
  EXPECT_GE(boxStart - textEnd, 16) << "the check box touches its label";
  EXPECT_LE(box->mapTo(body, QPoint(box->width(), 0)).x(), body->width());
}

TEST_F(MenuTest, AClickOnTheBarrierClosesTheMenu) {
  auto body = open({button("x", 60, {})}, QPoint(10, 10));
  ASSERT_TRUE(body);
  QWidget* barrier = common::windowOverlay(window->engine())->entries().back();
  // The menu starts at 10,10 and is 60 wide, so this point hits the barrier beside it.
  clickAt(barrier, QPoint(400, 400));
  EXPECT_FALSE(menuOpen());
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown->ended; }));
}

// Records the keys that reach it while it has the focus, as the session view under a menu does.
class KeyRecorder : public QWidget {
 public:
  KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
  std::vector<std::string> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back("press " + QKeySequence(event->key()).toString().toStdString()); }
  void keyReleaseEvent(QKeyEvent* event) override {
    // Releases made up by key repeat are dropped, so holding a key records one release.
    if (!event->isAutoRepeat()) keys.push_back("release " + QKeySequence(event->key()).toString().toStdString());
  }
};

class MenuKeysTest : public MenuTest {
 protected:
  // The recorder takes the focus before a menu opens; it is thus the widget that must miss the
  // menu's keys and get the focus back afterwards.
  void SetUp() override {
    MenuTest::SetUp();
    recorder = new KeyRecorder;
    recorder->setParent(window->home);
    recorder->setGeometry(0, 0, 50, 50);
    recorder->show();
    recorder->setFocus();
    settle();
    // A fatal failure here keeps the test body from running, where an empty key list would
    // otherwise prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), recorder);
  }
  // A key as the window delivers it: to whatever has the focus.
  void key(Qt::Key k) {
    QWindow* handle = window->view()->window()->windowHandle();
    QTest::keyClick(handle, k);
    settle();
  }
  // Every open level has its own barrier, so a menu with one submenu counts as two.
  size_t openLevels() {
    size_t n = 0;
    for (auto& entry : common::windowOverlay(window->engine())->entries()) n += entry && entry->objectName() == "menuBarrier";
    return n;
  }
  KeyRecorder* recorder = nullptr;
};

TEST_F(MenuKeysTest, EscapeClosesTheInnermostLevelAndNoKeyReachesTheViewUnderTheMenu) {
  QPointer<QWidget> entryRow;
  auto more = button("more", 80, {});
  auto opener = std::make_shared<pm::MenuEntryButton>([&](const pm::TextStyle&) { return fixedLabel("more", 80); },
                                                      [&] {
    // When the action runs, the parent menu is still the topmost overlay entry, so its first row
    // is the one the submenu opens beside.
    QWidget* from = childrenOf<mm::PopupMenuItem>(common::windowOverlay(window->engine())->entries().back()).at(0);
    (void)test_support::startTask(mm::showSubmenu(from, pm::buildItems({button("inner", 60, {})}, window->home)));
  }, QMargins());
  auto body = open({opener}, QPoint(10, 10));
  ASSERT_TRUE(body);
  // The opener does not dismiss on click, so the parent stays and the submenu makes a second
  // level.
  clickItem(body, 0);
  ASSERT_EQ(openLevels(), 2u) << "the submenu opened";
  key(Qt::Key_Escape);
  EXPECT_EQ(openLevels(), 1u) << "Escape closes the submenu alone";
  key(Qt::Key_Escape);
  EXPECT_EQ(openLevels(), 0u);
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown->ended; }));
  EXPECT_TRUE(recorder->keys.empty()) << ::testing::PrintToString(recorder->keys);
  EXPECT_EQ(QApplication::focusWidget(), recorder) << "the keys go back to the view";
  // Shows that the recorder does hear keys once the menus are gone, which gives the empty list
  // above its meaning.
  key(Qt::Key_A);
  EXPECT_EQ(recorder->keys, (std::vector<std::string>{"press A", "release A"}));
}

TEST_F(MenuKeysTest, ArrowsPassOverWhatCannotBeChosenAndEnterChoosesTheCurrentEntry) {
  std::vector<std::string> ran;
  // Builds an entry that logs its name and closes the menu; a disabled one gets an observable that
  // holds false.
  auto entry = [&](const char* name, bool enabled) {
    auto made = button(name, 60, [&ran, name] { ran.push_back(name); });
    made->dismissOnClicked = true;
    if (!enabled) made->enabled = std::make_shared<engine::Observable<bool>>(false);
    return made;
  };
  auto body = open({entry("first", true), entry("off", false), std::make_shared<pm::MenuEntryDivider>(),
                    entry("last", true)},
                   QPoint(10, 10));
  ASSERT_TRUE(body);
  auto items = childrenOf<mm::PopupMenuItem>(body);
  ASSERT_EQ(items.size(), 3u);
  // With no current row, Down takes the first. The moves then go from row 0 to row 2, round to 0,
  // and Up goes back round to 2.
  key(Qt::Key_Down);
  EXPECT_EQ(body->currentItem(), items[0]);
  key(Qt::Key_Down);
  EXPECT_EQ(body->currentItem(), items[2]) << "the disabled entry and the divider are passed over";
  key(Qt::Key_Down);
  EXPECT_EQ(body->currentItem(), items[0]) << "round to the top";
  key(Qt::Key_Up);
  EXPECT_EQ(body->currentItem(), items[2]);
  // Compares the same pixel in the current row and in another enabled one, so the check depends on
  // no particular colour.
  EXPECT_NE(items[2]->grab().toImage().pixelColor(2, 2), items[0]->grab().toImage().pixelColor(2, 2))
      << "the current entry is marked";
  key(Qt::Key_Return);
  EXPECT_EQ(ran, std::vector<std::string>{"last"});
  EXPECT_FALSE(menuOpen());
  EXPECT_TRUE(recorder->keys.empty()) << ::testing::PrintToString(recorder->keys);
}

// A menu opens to the side it is given and stays inside; beside a bar, one that does not fit is shortened (it
// scrolls) rather than moved over the bar, and along the bar it is kept inside as any menu.
TEST_F(MenuTest, AMenuOpensToTheSideItIsGivenAndStaysInside) {
  const QSize overlay(800, 600), menu(100, 80);
  // The corner is where the whole menu goes when it may be moved; besideABar is the full rectangle
  // when it may be shortened instead.
  struct Case {
    QPoint anchor;
    mm::MenuSide side;
    QPoint corner;
    QRect besideABar;
  };
  // Below y 560 a menu 80 high would end at 640: it moves up to 520, or beside a bar stays at 560
  // and shrinks to 40. To the right of x 750 it would end at 850: it moves to 700, or keeps 750
  // with a width of 50. At x 760 opening below, both results move to 700, because that direction
  // runs along the bar.
  const Case cases[] = {
      {{300, 500}, mm::MenuSide::below, {300, 500}, {300, 500, 100, 80}},
      {{300, 560}, mm::MenuSide::below, {300, 520}, {300, 560, 100, 40}},
      {{760, 40}, mm::MenuSide::below, {700, 40}, {700, 40, 100, 80}},
      {{300, 500}, mm::MenuSide::above, {300, 420}, {300, 420, 100, 80}},
      {{300, 40}, mm::MenuSide::above, {300, 0}, {300, 0, 100, 40}},
      {{300, 500}, mm::MenuSide::right, {300, 500}, {300, 500, 100, 80}},
      {{750, 100}, mm::MenuSide::right, {700, 100}, {750, 100, 50, 80}},
      {{300, 500}, mm::MenuSide::left, {200, 500}, {200, 500, 100, 80}},
      {{60, 100}, mm::MenuSide::left, {0, 100}, {0, 100, 60, 80}},
      {{60, 590}, mm::MenuSide::left, {0, 520}, {0, 520, 60, 80}},
  };
  for (const Case& c : cases) {
    const mm::RelativeRect anchor = mm::RelativeRect::fromPoint(c.anchor, overlay);
    const std::string from = "from " + std::to_string(c.anchor.x()) + "," + std::to_string(c.anchor.y()) + " side " +
                             std::to_string(int(c.side));
    EXPECT_EQ(mm::menuGeometry(anchor, menu, overlay, c.side), QRect(c.corner, menu)) << from;
    EXPECT_EQ(mm::besideGeometry(anchor, menu, overlay, c.side), c.besideABar) << from << " beside a bar";
  }
}

// A submenu of a menu below a top bar (or above a bottom one) that does not fit is shortened, never over the bar.
TEST_F(MenuTest, ATallSubmenuStaysClearOfTheBarItsParentOpenedBeside) {
  const QSize overlay(800, 600), submenu(120, 700);
  // The parent's right edge is 300 + 200 = 500, where the submenu starts.
  const QRect parent(300, 50, 200, 400);
  const QRect underTop = mm::submenuGeometry(parent, 300, submenu, overlay,
                                             mm::RelativeRect::fromPoint({300, 50}, overlay), mm::MenuSide::below);
  // The bar ends at y 50, which leaves 600 - 50 = 550 of the 700 wanted. Moving the submenu up to
  // y 0 would gain room but cover the bar.
  EXPECT_EQ(underTop, QRect(500, 50, 120, 550));
  const QRect overBottom = mm::submenuGeometry(QRect(300, 150, 200, 400), 300, submenu, overlay,
                                               mm::RelativeRect::fromPoint({300, 550}, overlay), mm::MenuSide::above);
  // The mirror case: the bottom bar begins at 550, so the submenu gets the span from 0 to 550.
  EXPECT_EQ(overBottom, QRect(500, 0, 120, 550));
}

TEST_F(MenuTest, TheMenuButtonFillsWithItsHoverColourWhileHovered) {
  auto button = new desktop::MenuButton({}, QColor::fromRgba(0xFF489DFA), QColor::fromRgba(0xAA489DFA), QIcon(), "Jobs");
  button->setParent(window->home);
  button->resize(40, 30);
  button->show();
  // Reads the centre of the 40 by 30 button.
  auto at = [&] { return button->grab().toImage().pixelColor(20, 15); };
  // Sent first so that the button starts unhovered, wherever the real pointer happens to be.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(button->hovered());
  EXPECT_EQ(at(), QColor::fromRgba(0xFF489DFA));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(button->hovered());
  // The hover colour differs from the normal one in its alpha alone, so the pixel drawn depends on
  // what lies behind it; the check asks just for a change.
  EXPECT_NE(at(), QColor::fromRgba(0xFF489DFA));
}

}  // namespace
}  // namespace toolkit_test
