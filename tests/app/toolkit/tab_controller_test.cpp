/*
 * Exercises a window's tab controller directly, without pointer or key input: tests add, select,
 * close and clear tabs and compare the stored state with the callbacks that fired. The fixture
 * writes onSelected and onRemoved into one list of texts, so the order between the two can be
 * checked as well. Tests empty that list after their preparation when only later events matter.
 * The delayed update of page and tab strip is driven by a manual clock instead of real time.
 */
#include "common/desktop_tab_controller.h"
#include "engine/manual_clock.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace std::chrono_literals;
using common::DesktopTabController;
using common::DesktopTabType;

class TabControllerTest : public ToolkitTest {
 protected:
  // The base class resets the core's control state, so it has to run before makeWindow starts the
  // core binding.
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
    tabs = common::makeWindowTabController(window->engine(), DesktopTabType::remoteScreen);
    tabs->onSelected = [this](const std::string& key) { events.push_back("selected " + key); };
    tabs->onRemoved = [this](int64_t index, const std::string& key) {
      events.push_back("removed " + std::to_string(index) + " " + key);
    };
  }
  void fill(std::initializer_list<const char*> keys) {
    for (const char* key : keys) tabs->add({.key = key, .label = key});
  }
  // Gives "-" when the selected index lies past the last tab, as after clear() or a jump beyond
  // the end. The size is cast so that the comparison stays signed.
  std::string selectedKey() {
    auto& s = tabs->state.get();
    return s.selected < static_cast<int64_t>(s.tabs.size()) ? s.tabs[s.selected].key : "-";
  }

  // Declared before the window, so it is constructed first and outlives window and tabs when the
  // fixture is destroyed.
  engine::ManualClock clock;
  std::unique_ptr<ToolkitWindow> window;
  std::shared_ptr<DesktopTabController> tabs;
  std::vector<std::string> events;
};

TEST_F(TabControllerTest, RemovingATabChoosesTheNextSelection) {
  struct Case {
    const char* removed;
    const char* selectedAfter;
  };
  // Every case starts with B selected at index 1 and ends with index 0 selected: closing C, D or B
  // leaves A in front, while closing A moves B there.
  for (const Case& c : {Case{"C", "A"}, Case{"A", "B"}, Case{"D", "A"}, Case{"B", "A"}}) {
    tabs->clear();
    fill({"A", "B", "C", "D"});
    ASSERT_TRUE(tabs->jumpToByKey("B"));
    events.clear();
    tabs->closeBy(c.removed);
    EXPECT_EQ(selectedKey(), c.selectedAfter) << "removing " << c.removed;
    ASSERT_EQ(events.size(), 2u);
    // The new selection is reported before the removal. Only the start of the second event is
    // compared, as the removed index differs from case to case.
    EXPECT_EQ(events[0], std::string("selected ") + c.selectedAfter);
    EXPECT_EQ(events[1].substr(0, 8), "removed ");
  }
}

TEST_F(TabControllerTest, RemovingTheOnlyTabReportsTheRemovalOnly) {
  fill({"A"});
  events.clear();
  tabs->remove(0);
  EXPECT_EQ(events, std::vector<std::string>{"removed 0 A"});
  EXPECT_EQ(tabs->state.get().selected, 0);
  // None of these finds a tab: the list is empty, so index 0 is as much out of range as -1, and no
  // event joins the one already recorded.
  tabs->remove(-1);
  tabs->remove(0);
  tabs->closeBy("none");
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(TabControllerTest, ADuplicateKeyOnlySelects) {
  fill({"A", "B"});
  auto page = new QWidget;
  // The key exists at index 0, so the add moves the selection there from B and ignores the new
  // label; the count stays 2.
  tabs->add({.key = "A", .label = "again", .page = page});
  EXPECT_EQ(tabs->length(), 2);
  EXPECT_EQ(selectedKey(), "A");
  EXPECT_TRUE(events.empty()) << "add reports no selection in a normal build";
  EXPECT_EQ(tabs->state.get().tabs[0].label, "A");
}

TEST_F(TabControllerTest, JumpsBeyondTheEndAreStoredWithoutACallback) {
  fill({"A", "B"});
  events.clear();
  // Only a negative index is refused. An index past the end is accepted and stored as it is, here
  // 5 with two tabs.
  EXPECT_TRUE(tabs->jumpTo(5));
  EXPECT_EQ(tabs->state.get().selected, 5);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(tabs->jumpTo(-1));
  EXPECT_FALSE(tabs->jumpToByKey("Z"));
  // Without a key, closeBy acts on the selected tab; index 5 names none, so both tabs stay.
  tabs->closeBy();
  EXPECT_EQ(tabs->length(), 2) << "nothing is selected to close";
}

TEST_F(TabControllerTest, ClearKeepsTheSelectionAndTheNextAddSelectsIt) {
  fill({"A", "B", "C"});
  tabs->jumpTo(2);
  events.clear();
  tabs->clear();
  EXPECT_EQ(tabs->length(), 0);
  EXPECT_EQ(tabs->state.get().selected, 2);
  EXPECT_TRUE(events.empty());
  // The index 2 left over from the cleared list is replaced by the position of the new tab, 0.
  fill({"D"});
  EXPECT_EQ(tabs->state.get().selected, 0);
}

TEST_F(TabControllerTest, IncomingOnlyBuildsReportEverySelection) {
  // The controller exists since SetUp, so the scripted answer has to take effect on the adds that
  // follow.
  control::script("is_incoming_only", kestrio::standin::Answer{true});
  fill({"A", "B"});
  EXPECT_EQ(events, (std::vector<std::string>{"selected A", "selected B"}));
}

TEST_F(TabControllerTest, TheStripAndPagesFollow100MsLater) {
  fill({"A", "B", "C"});
  clock.advance(100ms);  // the adds' own steps
  std::vector<int> pages, scrolls;
  // Attached only after the adds' steps have run, so the two lists hold just what the jumps cause.
  tabs->state.get().pageController->attach([&](int page) { pages.push_back(page); });
  tabs->state.get().scrollController->attach(
      [&](int index, std::chrono::milliseconds duration, QEasingCurve) {
        EXPECT_EQ(duration, 300ms);
        scrolls.push_back(index);
      });
  tabs->jumpTo(1);
  tabs->jumpTo(2);
  clock.advance(99ms);
  EXPECT_TRUE(pages.empty());
  clock.advance(1ms);
  EXPECT_EQ(pages, (std::vector<int>{1, 2})) << "each call has its own step; the last wins";
  EXPECT_EQ(scrolls, (std::vector<int>{1, 2}));
  EXPECT_EQ(tabs->state.get().scrollController->itemCount(), 3);
  // Index 7 is handed to the page controller unchecked, but the strip has 3 chips, so its last
  // scroll stays at 2.
  tabs->jumpTo(7);
  clock.advance(100ms);
  EXPECT_EQ(pages.back(), 7);
  EXPECT_EQ(scrolls.back(), 2) << "no scroll past the last chip";
}

// A page that shows one display of a session.
class DisplayPage : public QWidget, public common::DisplaySessionPage {
 public:
  explicit DisplayPage(int display) : display_(display) {}
  bool isCameraPage() const override { return false; }
  int currentDisplay() const override { return display_; }

 private:
  int display_;
};

TEST_F(TabControllerTest, APeerOpenInTwoTabsIsFoundByItsDisplay) {
  tabs->add({.key = "peer", .label = "peer", .page = new DisplayPage(0)});
  tabs->add({.key = "other", .label = "other"});
  // Two tabs of one key stand side by side only when a page adds them so; build that state directly.
  tabs->state.update([](common::DesktopTabState& s) { s.tabs.push_back({.key = "peer", .label = "peer", .page = new DisplayPage(1)}); });
  // The tabs are now peer with display 0, other, and peer with display 1. The key alone would fit
  // index 0 as well; the display decides for index 2.
  EXPECT_TRUE(tabs->jumpToByKeyAndDisplay("peer", 1));
  EXPECT_EQ(tabs->state.get().selected, 2);
  EXPECT_FALSE(tabs->jumpToByKeyAndDisplay("peer", 3));
  EXPECT_FALSE(tabs->jumpToByKeyAndDisplay("peer", 0, true)) << "not a camera page";
  // This tab was added without a page, so there is no widget to give.
  EXPECT_EQ(tabs->widget("other"), nullptr);
  EXPECT_NE(tabs->widget("peer"), nullptr);
}

TEST_F(TabControllerTest, TheWindowFindsItsController) {
  EXPECT_EQ(common::windowTabController(window->engine()), tabs);
}

}  // namespace
}  // namespace toolkit_test
