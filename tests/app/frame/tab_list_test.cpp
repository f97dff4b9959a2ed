// Chips cut off by a narrow window: the hidden keys, the tab-list button and its entries; wheel scrolling.
#include <algorithm>

#include <QApplication>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/tab_list_button.h"
#include "engine/manual_clock.h"
#include "frame_fixture.h"

namespace frame_test {
namespace {

// Compares what the strip's layout really cuts off with what the frame reports as hidden, and
// waits for the two to agree before a test relies on the list.
class TabListTest : public FrameTest {
 protected:
  static std::vector<std::string> peers() {
    return {"100000001", "100000002", "100000003", "100000004", "100000005", "100000006", "100000007"};
  }
  static desktop::TabListButton* tabListButton(engine::Engine& window) {
    auto buttons = widgetsOf<desktop::TabListButton>(frameIn(window));
    return buttons.empty() ? nullptr : buttons.front();
  }
  // The open popup menu's items, none when no menu is open.
  static std::vector<material_mod_popup_menu::PopupMenuItem*> menuItems(engine::Engine& window) {
    // The search starts at the top-level window, not at the frame, so a menu is found wherever in
    // the window it is placed. Closed bodies may still exist for a while, hence the visibility
    // check.
    for (auto body : widgetsOf<material_mod_popup_menu::MenuBody>(window.view()->window())) {
      if (body->isVisible()) return widgetsOf<material_mod_popup_menu::PopupMenuItem>(body);
    }
    return {};
  }
  // Whether the strip's hidden keys are the chips its present layout cuts off, and the tab-list button, when
  // the window offers one, is laid out beside the strip and lists them. Showing or removing the button
  // resizes the strip, so after a resize the hidden keys take more than one layout pass to settle.
  static bool listSettled(engine::Engine& window) {
    desktop::DesktopTab* frame = frameIn(window);
    desktop::TabStrip* strip = frame->strip();
    const QRect view = strip->viewport()->rect();
    std::vector<std::string> cut;
    for (desktop::TabChip* chip : strip->chips()) {
      // A hidden chip or one that has no width yet has no visible share to measure, so it is not
      // counted as cut.
      if (chip->isHidden() || chip->width() <= 0) continue;
      const QRect placed(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
      // The chip is mapped into viewport coordinates first, so scrolling is taken into account.
      // One that lies wholly outside has an empty intersection of width 0 and is cut; one partly
      // inside is cut when less than kVisibleFraction of its width shows.
      if (placed.intersected(view).width() < desktop::kVisibleFraction * chip->width()) cut.push_back(chip->key());
    }
    std::vector<std::string> hidden = frame->invisibleTabKeys.items();
    // The two lists are compared as sets: sorting takes out any difference in the order in which
    // keys were reported.
    std::sort(cut.begin(), cut.end());
    std::sort(hidden.begin(), hidden.end());
    if (cut != hidden) return false;
    desktop::TabListButton* button = tabListButton(window);
    // Hidden keys alone do not call for a button. Where the window does not offer the list, the
    // settled state is that no button exists.
    if (!desktop::offersTabList(*controllerOf(window), hidden)) return button == nullptr;
    // The visible region has to fill the button's whole rectangle; a button that is partly clipped
    // or covered is still being laid out, and a click on it could miss.
    if (!button || !button->isVisible() || button->visibleRegion().boundingRect() != button->rect()) return false;
    // Strip and button are both mapped to the frame, as their own coordinates cannot be compared
    // with each other.
    const QRect stripInFrame(strip->mapTo(frame, QPoint(0, 0)), strip->size());
    const QRect buttonInFrame(button->mapTo(frame, QPoint(0, 0)), button->size());
    return !stripInFrame.intersects(buttonInFrame) && button->entryTexts().size() == hidden.size();
  }
  static void resizeTo(engine::Engine& window, int width) {
    window.view()->window()->resize(width, 500);
    // The width is checked too, because the old layout may itself be settled and would end the
    // wait before the resize has arrived. A failed ASSERT leaves only this helper, so the calling
    // test goes on.
    ASSERT_TRUE(Windows::waitFor([&] { return frameIn(window)->width() == width && listSettled(window); }));
  }
};

TEST_F(TabListTest, NarrowingListsTheCutChipsAndWideningTakesTheButtonAway) {
  engine::Engine& window = remoteWith(peers());
  auto frame = frameIn(window);
  resizeTo(window, 1600);
  EXPECT_TRUE(frame->invisibleTabKeys.items().empty());
  EXPECT_EQ(tabListButton(window), nullptr);

  resizeTo(window, 420);
  ASSERT_TRUE(Windows::waitFor([&] { return !frame->invisibleTabKeys.items().empty(); }));
  const auto hidden = frame->invisibleTabKeys.items();
  EXPECT_EQ(std::find(hidden.begin(), hidden.end(), "100000001"), hidden.end()) << "the first chip is in sight";
  desktop::TabListButton* button = tabListButton(window);
  ASSERT_TRUE(button);

  click(button);
  ASSERT_TRUE(Windows::waitFor([&] { return !menuItems(window).empty(); }));
  std::vector<material_mod_popup_menu::PopupMenuItem*> rows = menuItems(window);
  std::vector<std::string> texts = button->entryTexts();
  ASSERT_EQ(rows.size(), texts.size());
  ASSERT_EQ(rows.size(), hidden.size());
  // Hidden keys in tab order, each "<position>. <label>".
  const auto& tabs = controllerOf(window)->state.get().tabs;
  size_t row = 0;
  // Rows, entry texts and hidden tabs run in the same order, so one row counter serves them. The
  // number in the text is the position among all tabs, not among the hidden ones: index 2 gives
  // "3. 100000003" even when it is the first entry.
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (std::find(hidden.begin(), hidden.end(), tabs[i].key) == hidden.end()) continue;
    EXPECT_EQ(texts[row], std::to_string(i + 1) + ". " + tabs[i].key);
    EXPECT_EQ(rows[row]->content()->height(), desktop::kTabListEntryHeight);
    ++row;
  }
  auto third = std::find(texts.begin(), texts.end(), "3. 100000003");
  ASSERT_NE(third, texts.end());
  // The index of the text is also the index of its menu row. Entry "3. 100000003" belongs to tab
  // index 2, which is the selection expected below.
  click(rows[size_t(third - texts.begin())]);
  Windows::waitFor([&] { return menuItems(window).empty(); });
  EXPECT_EQ(controllerOf(window)->state.get().selected, 2);
  EXPECT_TRUE(menuItems(window).empty()) << "choosing closes the menu";

  resizeTo(window, 1600);
  ASSERT_TRUE(Windows::waitFor([&] { return tabListButton(window) == nullptr; }));
  EXPECT_TRUE(frame->invisibleTabKeys.items().empty());
}

TEST_F(TabListTest, AClosedTabLeavesTheListWhenTheNextChipHides) {
  engine::Engine& window = remoteWith(peers());
  auto frame = frameIn(window);
  resizeTo(window, 700);
  // At least two chips must be hidden: one of them is closed next, and the button has to stay for
  // the other.
  ASSERT_TRUE(Windows::waitFor([&] { return frame->invisibleTabKeys.items().size() >= 2; }));
  auto hidden = frame->invisibleTabKeys.items();
  const std::string gone = hidden.back();
  controllerOf(window)->closeBy(gone);
  settle();
  auto button = tabListButton(window);
  ASSERT_TRUE(button);
  // The entries must be free of the closed tab at once, while the hidden keys themselves are
  // checked only after the next resize.
  for (const auto& text : button->entryTexts()) EXPECT_EQ(text.find(gone), std::string::npos) << "ignored";
  resizeTo(window, 420);  // another chip hides
  for (const auto& key : frame->invisibleTabKeys.items()) EXPECT_NE(key, gone);
}

TEST_F(TabListTest, TheCloseGlyphOfAnEntryClosesItsTabAndTheMenu) {
  engine::Engine& window = remoteWith(peers());
  int closed = 0;
  controllerOf(window)->add(tab("with-close", [&] { ++closed; }));
  // Selecting the first tab keeps the strip at its start, so that the tab added last is cut off at
  // the far end.
  controllerOf(window)->jumpTo(0);
  resizeTo(window, 420);
  ASSERT_TRUE(Windows::waitFor([&] {
    const auto& keys = frameIn(window)->invisibleTabKeys.items();
    return std::find(keys.begin(), keys.end(), "with-close") != keys.end() && tabListButton(window);
  }));
  click(tabListButton(window));
  settle();
  auto rows = menuItems(window);
  ASSERT_FALSE(rows.empty());
  // Entries follow the tab order, so the last row belongs to "with-close".
  QWidget* last = rows.back()->content();
  QWidget* plain = rows.front()->content();
  hover(plain, true);
  hover(last, true);
  // The glyph is a square of 16 pixels at the right edge, centred vertically. In a row 200 wide
  // and 32 high its corner would be at (184, 8).
  QRect glyph(last->width() - 16, (last->height() - 16) / 2, 16, 16);
  click(last, glyph.center());
  settle();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(menuItems(window).empty());
  // Tab 0 was selected before the menu opened; a click taken as a choice of the entry would have
  // moved the selection.
  EXPECT_EQ(controllerOf(window)->state.get().selected, 0) << "the glyph does not select the tab";
}

TEST_F(TabListTest, ATerminalWindowNeverOffersTheList) {
  // The manager is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
  // while captures live in the lambda object.
  auto open = [](utils::KestrioMultiWindowManager* m) -> QCoro::Task<> {
    co_await m->newTerminal("100000001", utils::SessionRequest{});
  };
  ASSERT_TRUE(windows_test::finish(open(&manager())));
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& window = sub(1);
  // The suffix keeps these keys apart from the plain peer id, since peers() also holds the peer
  // opened above.
  for (const auto& peer : peers()) controllerOf(window)->add(tab(peer + "_t"));
  resizeTo(window, 420);
  // The strip reports hidden chips once its layout has caught up with the narrower window.
  ASSERT_TRUE(Windows::waitFor([&] { return !frameIn(window)->invisibleTabKeys.items().empty(); }));
  EXPECT_EQ(tabListButton(window), nullptr);
}

// The strip must really be a TabStrip, as the cast is unchecked. The event goes to the viewport,
// which is where a Qt scroll area takes wheel input, and carries an angle but no pixel delta.
void wheel(QWidget* strip, int angle) {
  QPointF at = strip->rect().center();
  QWheelEvent event(at, strip->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(static_cast<desktop::TabStrip*>(strip)->viewport(), &event);
}

TEST_F(TabListTest, TheWheelScrollsTheStripOnlyWhenItCanScroll) {
  engine::Engine& window = remoteWith({"100000001", "100000002"});
  resizeTo(window, 1600);
  desktop::TabStrip* strip = frameIn(window)->strip();
  engine::ManualClock clock;
  ASSERT_FALSE(strip->canScroll());
  wheel(strip, -120);
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(strip->offset(), 0) << "chips that fit do not move";

  // The suffix avoids duplicates of the two peers that are already open. With nine tabs the strip
  // overflows at a width of 420.
  for (const auto& peer : peers()) controllerOf(window)->add(tab(peer + "_more"));
  controllerOf(window)->jumpTo(0);
  clock.advance(std::chrono::milliseconds(400));
  resizeTo(window, 420);
  // Starts from a known offset, so that the values below are also the distances scrolled.
  strip->horizontalScrollBar()->setValue(0);
  ASSERT_TRUE(strip->canScroll());
  wheel(strip, -30);  // 10 pixels down
  wheel(strip, -60);  // the last event counts: 20 pixels
  // The delay runs from the last event, so 49 ms is just short of it. The next check, at 149 ms,
  // falls within the scroll, and the one at 349 ms after its end.
  clock.advance(std::chrono::milliseconds(49));
  EXPECT_EQ(strip->offset(), 0) << "50 ms after the last event";
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_GT(strip->offset(), 0);
  EXPECT_LT(strip->offset(), 50) << "on its way";
  clock.advance(std::chrono::milliseconds(200));
  // 20 pixels times 2.5 gives 50. Adding up both events would give 30 times 2.5, which is 75.
  EXPECT_EQ(strip->offset(), 50) << "2.5 times the last delta";
}

// Jumps in quick succession end where the last one asked, also when that chip is where the strip stands now
// and the scroll to an earlier chip is still under way.
TEST_F(TabListTest, TheLastJumpDecidesWhereTheStripEnds) {
  engine::Engine& window = remoteWith({"100000001", "100000002"});
  for (const auto& peer : peers()) controllerOf(window)->add(tab(peer + "_more"));
  resizeTo(window, 420);
  desktop::TabStrip* strip = frameIn(window)->strip();
  engine::ManualClock clock;
  ASSERT_TRUE(Windows::waitFor([&] { return strip->canScroll(); }));
  controllerOf(window)->jumpTo(0);
  clock.advance(std::chrono::milliseconds(500));
  ASSERT_EQ(strip->offset(), 0);
  // No time passes between the two jumps, so the strip still stands at 0 when the second asks for
  // 0. That jump must replace the scroll to the last chip even though it has no distance to cover.
  controllerOf(window)->jumpTo(controllerOf(window)->length() - 1);
  controllerOf(window)->jumpTo(0);  // both scrolls start in one turn, the last one from where the strip is
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_EQ(strip->offset(), 0) << "the strip went on to the last chip";
}

}  // namespace
}  // namespace frame_test
