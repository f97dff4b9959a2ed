// The session toolbar of a remote window: what it shows for the session, its state, auto-hide, menus,
// buttons and docking, driven by pointer events into its widgets.
#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/shared_state.h"
#include "common/widgets/material_icons.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/remote_toolbar/drag_handle.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "engine/manual_clock.h"
#include "models/chat_model.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "models/session_models.h"
#include "models/state_model.h"
#include "toolbar_fixture.h"

using namespace toolbar_test;
using kestrio::standin::Answer;
using kestrio::standin::Failure;
using nlohmann::json;

namespace {

// Keys come in the order of the widget tree, not of positions on screen. isVisibleTo() judges a
// button by hidden flags up to the bar, so one scrolled out of view still counts. A collapsed
// toolbar has no bar, and allOf() then gives an empty list; the toolbar itself must not be null.
std::vector<std::string> tooltipsOnTheBar(remote_toolbar::RemoteToolbar* toolbar) {
  std::vector<std::string> keys;
  for (auto* button : allOf<remote_toolbar::IconMenuButton>(toolbar->bar())) {
    if (button->isVisibleTo(toolbar->bar())) keys.push_back(button->tooltipKey());
  }
  return keys;
}

bool has(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST_F(ToolbarTest, TheBarHoldsItsItemsInOrderOnTheTopEdge) {
  openInView();
  ASSERT_TRUE(barShown());
  auto* bar = toolbar();
  EXPECT_EQ(bar->edge(), remote_toolbar::ToolbarEdge::top);
  EXPECT_DOUBLE_EQ(bar->fraction(), 0.5);
  const std::vector<std::string> keys = tooltipsOnTheBar(bar);
  const std::vector<std::string> expected{"Pin Toolbar", "Select Monitor", "Control Actions", "Display Settings",
                                          "Keyboard Settings", "Chat", "Start session recording", "Close"};
  // The whole vectors are compared, so an extra, missing or moved button fails here, not just a
  // wrong name.
  EXPECT_EQ(keys, expected) << "two displays and no monitor switch option: the menu but no switch button";
  const QRect root = bar->root()->geometry();
  EXPECT_EQ(root.top(), 0);
  // QRect::center() rounds down, hence the tolerance of 1: a root 400 wide at left 300 ends at 699
  // and has its center at 499, while half of a 1000 wide toolbar is 500.
  EXPECT_NEAR(root.center().x(), bar->width() / 2, 1) << "in the middle of the top edge";
  EXPECT_NE(bar->handle(), nullptr);
  EXPECT_GT(bar->handle()->geometry().top(), bar->bar()->geometry().top()) << "the handle below a top bar";
}

// What the bar shows depends on the peer and the session.
struct ItemCase {
  // Appears in failure messages only; its spaces and commas are not allowed in a GoogleTest test
  // name, so the suite names its cases by index.
  const char* name;
  int displays;
  std::string platform;
  std::string version;
  // True stores the local option as "Y" before the page opens; false writes nothing and leaves the
  // option as the store has it.
  bool allowSwitch;
  std::string privacy;  // the implementation in use
  bool monitorMenu;
  bool switchButton;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ItemCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ItemCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one ToolbarTest already has.
class ToolbarItemsTest : public ToolbarTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ToolbarItemsTest, MonitorItemsFollowDisplaysOptionAndPrivacyMode) {
  const ItemCase& c = GetParam();
  // Replaces the peer that SetUp() simulated. This has to come before openInView(), which connects
  // and waits for the first picture.
  standin::control::simulatePeer({.displays = c.displays, .platform = c.platform, .version = c.version,
                                  .framesPerSecond = 2});
  if (c.allowSwitch) run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-monitor-switch-main-toolbar", "Y"));
  openInView();
  ASSERT_TRUE(barShown());
  // Set once the bar is already up, so the case covers a bar that follows a change during the
  // session, not one built with privacy mode on.
  shared_state::PrivacyModeState.find(window(), kPeer).set(c.privacy);
  // Some cases expect what the bar shows before the privacy change as well: with 1.4.8 and
  // privacy_mode_impl_mag both items are there from the start. The wait below would then succeed
  // at once, so this pause gives a wrong rebuild time to appear.
  test_support::pumpFor(50ms);
  // Looks the button up at each call, because the bar can be built again between two polls and a
  // kept pointer would then dangle.
  auto switchShown = [&] {
    return item("mainMonitorSwitch") != nullptr && item("mainMonitorSwitch")->isVisibleTo(toolbar());
  };
  // Both conditions are polled together, so a moment in which just one of them has arrived does
  // not end the wait. The separate checks after it tell which of the two was wrong.
  EXPECT_TRUE(test_support::pumpUntil([&] {
    return has(tooltipsOnTheBar(toolbar()), "Select Monitor") == c.monitorMenu && switchShown() == c.switchButton;
  })) << c.name;
  const std::vector<std::string> keys = tooltipsOnTheBar(toolbar());
  EXPECT_EQ(has(keys, "Select Monitor"), c.monitorMenu) << c.name;
  EXPECT_EQ(switchShown(), c.switchButton) << c.name;
}

// The privacy rows differ in one respect at a time: the same implementation on 1.4.6 and 1.4.8,
// another implementation on 1.4.8, and another platform on 1.4.6. Tests are named by position, so
// "privacy on Windows 1.4.6" runs as Case3, and a row inserted above it changes that name.
INSTANTIATE_TEST_SUITE_P(
    Peers, ToolbarItemsTest,
    ::testing::Values(ItemCase{"one display", 1, "Windows", "1.4.6", true, "", false, false},
                      ItemCase{"two displays", 2, "Windows", "1.4.6", false, "", true, false},
                      ItemCase{"two displays, switch allowed", 2, "Windows", "1.4.6", true, "", true, true},
                      ItemCase{"privacy on Windows 1.4.6", 2, "Windows", "1.4.6", true, "privacy_mode_impl_mag", false, false},
                      ItemCase{"privacy on Windows 1.4.8", 2, "Windows", "1.4.8", true, "privacy_mode_impl_mag", true, true},
                      ItemCase{"other privacy on Windows 1.4.8", 2, "Windows", "1.4.8", true, "privacy_mode_impl_virtual_display", false, false},
                      ItemCase{"privacy on macOS", 2, "Mac OS", "1.4.6", true, "privacy_mode_impl_mag", true, true}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ToolbarTest, AnAndroidPeerHasMobileActionsThatTurnTheFloatingBarOffAndOn) {
  standin::control::simulatePeer({.displays = 1, .platform = "Android", .framesPerSecond = 2});
  openInView();
  ASSERT_TRUE(barShown());
  auto& manager = remote->ffi()->dialogManager();
  ASSERT_TRUE(manager.mobileActionsOverlayVisible.get()) << "a fresh store shows the bar";
  click(item("mobileActionsButton"));
  EXPECT_FALSE(manager.mobileActionsOverlayVisible.get());
  // The button is looked up again for the second click, since the first one changed the state it
  // shows and may have replaced the widget.
  ASSERT_TRUE(test_support::pumpUntil([&] { return item("mobileActionsButton") != nullptr; }));
  click(item("mobileActionsButton"));
  EXPECT_TRUE(manager.mobileActionsOverlayVisible.get());
  std::vector<std::string> stored;
  // Other settings, such as the pin, go through the same call, so the writes are filtered by key.
  // Exactly two must remain: "N" from the first click and "Y" from the second.
  for (const json& args : argsOf("set_local_ui_option")) {
    if (args[0] == "showMobileActions") stored.push_back(args[1].get<std::string>());
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"N", "Y"}));
}

TEST_F(ToolbarTest, WindowsAndMacPeersHaveNoMobileActions) {
  openInView();
  ASSERT_TRUE(barShown());
  // item() also returns null when there is no toolbar or no root, so this says something only
  // because barShown() passed first.
  EXPECT_EQ(item("mobileActionsButton"), nullptr);
}

TEST_F(ToolbarTest, RecordingFollowsThePermissionAndTheRunningState) {
  openInView();
  ASSERT_TRUE(barShown());
  auto ffi = remote->ffi();
  ffi->ffiModel->setPermissions({{"recording", false}});
  ffi->ffiModel->notifyListeners();
  ASSERT_TRUE(test_support::pumpUntil([&] { return item("recordButton") == nullptr; })) << "refused: no button";
  // The permission is still refused here: a recording that runs keeps its button, so that it can
  // be stopped.
  ffi->recordingModel->updateStatus(true);
  ASSERT_TRUE(test_support::pumpUntil([&] { return item("recordButton") != nullptr; })) << "running: the stop button";
  EXPECT_EQ(item<remote_toolbar::IconMenuButton>("recordButton")->tooltipKey(), "Stop session recording");
  EXPECT_EQ(item<remote_toolbar::IconMenuButton>("recordButton")->color(), remote_toolbar::ToolbarTheme::alarmColor);
  // With an empty permission map the start button comes back, so a permission that is not listed
  // counts as granted; only an explicit false hides the button.
  ffi->ffiModel->setPermissions({});
  ffi->recordingModel->updateStatus(false);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    auto button = item<remote_toolbar::IconMenuButton>("recordButton");
    return button && button->tooltipKey() == "Start session recording";
  }));
  // Refreshes may have been sent while the page opened, so the click is measured against this
  // count and not against zero.
  const size_t refreshes = argsOf("session_refresh").size();
  click(item("recordButton"));
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_record_screen").empty(); }));
  // Checked as soon as the recording call is seen, with no further wait, so the refresh must
  // already be among the calls by then.
  EXPECT_GT(argsOf("session_refresh").size(), refreshes) << "a fresh picture first";
  EXPECT_EQ(argsOf("session_record_screen").back()[1], true);
}

TEST_F(ToolbarTest, PinIsStoredForEveryNewTab) {
  openInView();
  ASSERT_TRUE(barShown());
  EXPECT_EQ(item<remote_toolbar::IconMenuButton>("pinButton")->tooltipKey(), "Pin Toolbar");
  click(item("pinButton"));
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_local_ui_option").empty(); }));
  // The state is stored as JSON text inside a string, and the comparison is on that exact text: a
  // further field or a space in it would fail.
  EXPECT_EQ(argsOf("set_local_ui_option").back(), (json{"remoteMenubarState", R"({"pin":true})"}));
  ASSERT_TRUE(test_support::pumpUntil([&] {
    auto pin = item<remote_toolbar::IconMenuButton>("pinButton");
    return pin && pin->tooltipKey() == "Unpin Toolbar";
  }));
  EXPECT_EQ(item<remote_toolbar::IconMenuButton>("pinButton")->color(), remote_toolbar::ToolbarTheme::activeColor);
  // A newly constructed state has nothing in common with the page's own object but the window, so
  // a true pin here must come from the stored option.
  EXPECT_TRUE(desktop::ToolbarState(window()).pin()) << "a new tab reads it";
}

TEST_F(ToolbarTest, APinThatIsNotABooleanLeavesTheToolbarUnpinned) {
  // The text is valid JSON with a value of the wrong type, so this takes the path of a failed
  // conversion, not that of a failed parse.
  run(models::platformFFI(window()).ffiBind().setLocalUiOption("remoteMenubarState", R"({"pin":"yes"})"));
  UiLog log;
  EXPECT_FALSE(desktop::ToolbarState(window()).pin());
  EXPECT_TRUE(log.contains("Failed to decode toolbar state "));
}

TEST_F(ToolbarTest, AHiddenToolbarShowsOnlyAfterTheTabMenuShowsIt) {
  // The answer is not tied to one option, so the hide and the collapse toggle both read as true.
  // That is why the toolbar is still collapsed after it has been unhidden below. It must be
  // scripted before the page opens and reads them.
  standin::control::script("session_get_toggle_option", Answer{true});
  openInView();
  // A null root proves nothing while the toggles are still being read, so the test first waits for
  // initialized, then gives a wrongly built bar 100 ms to show up.
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar() && remote->toolbarState()->initialized.get(); }, 5s));
  test_support::pumpFor(100ms);
  EXPECT_EQ(toolbar()->root(), nullptr) << "hidden";
  remote->toolbarState()->switchHide(remote->sessionId());
  ASSERT_TRUE(barShown());
  EXPECT_EQ(toolbar()->bar(), nullptr) << "collapsed too: the handle alone";
  EXPECT_EQ(argsOf("session_toggle_option").back()[1], "hide-toolbar");
}

TEST_F(ToolbarTest, TwoToolbarsOfOneTabReadTheTogglesOnce) {
  openInView();
  ASSERT_TRUE(barShown());
  const size_t reads = argsOf("session_get_toggle_option").size();
  // Gets the same ToolbarState as the page's toolbar, which is what lets it do without a read of
  // its own. It has no parent and is never shown, so the test asks whether root() exists and not
  // whether it is visible.
  auto second = new remote_toolbar::RemoteToolbar(window(), kPeer, remote->ffi(), remote->toolbarState(), {}, {});
  second->resize(800, 600);
  test_support::pumpFor(100ms);
  EXPECT_EQ(argsOf("session_get_toggle_option").size(), reads);
  EXPECT_NE(second->root(), nullptr) << "the second one shows as well";
  // Nothing owns this toolbar. It goes before TearDown() deletes the page whose session and state
  // it was given.
  delete second;
}

TEST_F(ToolbarTest, AFailingReadOfTheTogglesIsLoggedAndTheBarStillShows) {
  standin::control::script("session_get_toggle_option", Failure{"1", "no session", nullptr});
  UiLog log;
  openInView();
  ASSERT_TRUE(barShown());
  EXPECT_TRUE(log.contains("Failed to read the toolbar toggles"));
}

TEST_F(ToolbarTest, AClickBesideTheBarReachesThePeer) {
  openAlone();
  ASSERT_TRUE(barShown());
  // Without control of the mouse the press below would not count as this side's input; this also
  // waits until the peer's own pointer has rested.
  takeMouseControl();
  const QRect bar = toolbar()->root()->geometry();
  // 40 pixels left of the bar but level with it: inside the toolbar widget's area, where the
  // picture has to receive the pointer.
  const QPoint beside(bar.left() - 40, bar.top() + 10);
  QWidget* under = QApplication::widgetAt(toolbar()->mapToGlobal(beside));
  ASSERT_NE(under, nullptr);
  EXPECT_FALSE(toolbar()->isAncestorOf(under)) << under->objectName().toStdString();
  const size_t before = sentMice().size();
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFromGlobal(toolbar()->mapToGlobal(beside)));
  ASSERT_TRUE(test_support::pumpUntil([&] {
    // Starts at the count taken before the click, so earlier messages cannot satisfy the wait.
    // Messages without a "type" read as an empty string and are passed over.
    for (size_t i = before; i < sentMice().size(); ++i) {
      if (sentMice()[i].value("type", "") == "down") return true;
    }
    return false;
  })) << "the press went to the peer";
  EXPECT_EQ(QApplication::widgetAt(toolbar()->mapToGlobal(bar.center())) != nullptr &&
                toolbar()->isAncestorOf(QApplication::widgetAt(toolbar()->mapToGlobal(bar.center()))),
            true)
      << "the bar itself takes the pointer";
}

// Auto-hide on the manual clock.
class AutoHideTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    openInView();
    ASSERT_TRUE(barShown());
    // Created after the bar is up and before any enterView(), so the delay that starts there is
    // measured by advance() and not by real time.
    clock = std::make_unique<engine::ManualClock>();
    toggles = argsOf("session_toggle_option").size();
  }
  void TearDown() override {
    // The manual clock goes first, because the base TearDown() still deletes the page and pumps
    // events.
    clock.reset();
    ToolbarTest::TearDown();
  }
  // Moving the clock makes timers due; the short real pump afterwards lets their effects reach the
  // widgets and the state.
  void advance(std::chrono::milliseconds by) {
    clock->advance(by);
    test_support::pumpFor(20ms);
  }
  std::unique_ptr<engine::ManualClock> clock;
  // Count of stored toggles when the test body starts, the base for showing that auto-hide stores
  // nothing.
  size_t toggles = 0;
};

TEST_F(AutoHideTest, TheBarCollapsesFiveSecondsAfterThePointerEnteredTheImage) {
  remote->enterView();
  // 4900 ms and then 100 ms meet the five-second limit exactly, so a delay that is shorter by 100
  // ms or longer at all is caught.
  advance(4900ms);
  EXPECT_FALSE(remote->toolbarState()->collapse.get());
  advance(100ms);
  EXPECT_TRUE(remote->toolbarState()->collapse.get());
  // Auto-hide changes the collapse state in memory only, unlike the handle's collapse button,
  // which also sends "collapse_toolbar" to the session.
  EXPECT_EQ(argsOf("session_toggle_option").size(), toggles) << "the session toggle keeps its value";
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->root() && !toolbar()->bar(); }));
}

TEST_F(AutoHideTest, APinnedBarOrAPointerThatLeftStaysExpanded) {
  remote->enterView();
  remote->leaveView(QPointF(10, 10));
  advance(6s);
  EXPECT_FALSE(remote->toolbarState()->collapse.get()) << "the pointer left the image";
  // run() finishes the pin change before the pointer enters again, so the second wait starts with
  // the toolbar pinned.
  run(remote->toolbarState()->switchPin());
  remote->enterView();
  advance(6s);
  EXPECT_FALSE(remote->toolbarState()->collapse.get()) << "pinned";
}

TEST_F(ToolbarTest, MenuEntriesResendThePointerBeforeTheirAction) {
  openAlone();
  ASSERT_TRUE(barShown());
  auto ffi = remote->ffi();
  takeMouseControl();
  // Each action leaves a mark in the core's calls: a toggle named after its item.
  auto& core = models::platformFFI(window()).ffiBind();
  const QUuid session = ffi->sessionId;
  // The returned closure copies the session and the name, since it runs after this call has
  // returned. The spawned call is not waited for, which is why the marks are polled for further
  // down.
  auto mark = [&core, session](std::string name) {
    return [&core, session, name] { engine::spawn(core.sessionToggleOption(session, name)); };
  };
  auto plain = new remote_toolbar::MenuButton(ffi, remote_toolbar::menuText("plain"), mark("plain"));
  auto check = new remote_toolbar::CkbMenuButton(ffi, remote_toolbar::menuText("check"), false,
                                                 [mark](std::optional<bool> value) {
                                                   // An empty optional does not equal true, so the mark
                                                   // is left only when the box, which starts unchecked,
                                                   // becomes checked.
                                                   if (value == true) mark("check")();
                                                 });
  auto keepOpen = new remote_toolbar::RdoMenuButton(ffi, remote_toolbar::menuText("radio"), false, mark("radio"), false);
  auto inert = new remote_toolbar::MenuButton(ffi, remote_toolbar::menuText("inert"), {});
  auto inertCheck = new remote_toolbar::CkbMenuButton(ffi, remote_toolbar::menuText("inert check"), true, {});
  QWidget host;
  auto layout = new QVBoxLayout(&host);
  for (QWidget* w : std::vector<QWidget*>{plain, check, keepOpen, inert, inertCheck}) layout->addWidget(w);
  host.show();
  const size_t marks = argsOf("session_toggle_option").size();
  // A hover over each item before it is chosen leaves a new pointer position.
  double x = 100;
  for (QWidget* item : std::vector<QWidget*>{plain, check, keepOpen, inert, inertCheck}) {
    // x grows before it is used, giving 140, 180, 220, 260 and 300, so no two items share a
    // position.
    ffi->inputModel->lastPointerPosition = QPointF(x += 40, 120);
    click(item);
  }
  // Three marks for five clicks: the two items without an action add none.
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_toggle_option").size() == marks + 3; }));
  // Whether a pointer move reached the core since the previous mark, for each mark in order.
  std::vector<std::pair<std::string, bool>> seen;
  // Set by a mouse call and cleared after each toggle. For the calls mouse, plain, mouse, check,
  // radio it yields true, true, false, because nothing moved between check and radio.
  bool moved = false;
  for (const auto& call : standin::control::calls()) {
    if (call.operation == "session_send_mouse") moved = true;
    if (call.operation != "session_toggle_option") continue;
    const std::string name = call.values()[1].get<std::string>();
    if (name == "plain" || name == "check" || name == "radio") seen.emplace_back(name, moved);
    moved = false;
  }
  const std::vector<std::pair<std::string, bool>> expected{{"plain", true}, {"check", true}, {"radio", false}};
  EXPECT_EQ(seen, expected) << "plain and check items resend the pointer first; a keep-open radio item does not";
  EXPECT_FALSE(inert->isEnabled());
  EXPECT_FALSE(inertCheck->isEnabled());
  EXPECT_EQ(inertCheck->value(), true) << "shows its state";
}

TEST_F(ToolbarTest, AClosingEntryInACascadeClosesEveryLevelAKeepOpenOneKeepsThem) {
  openInView();
  ASSERT_TRUE(barShown());
  auto ffi = remote->ffi();
  int chosen = 0;
  int built = 0;
  // Runs at each build of the menu and returns new widgets, so entries are found by object name
  // and not through kept pointers. The counter shows how often it ran.
  auto getter = [&](remote_toolbar::IconSubmenuButton&) {
    ++built;
    auto sub = new remote_toolbar::SubmenuButton(ffi, remote_toolbar::menuText("More"), [&] {
      auto closing = new remote_toolbar::MenuButton(ffi, remote_toolbar::menuText("Closing"), [&] { ++chosen; });
      closing->setObjectName("closingEntry");
      auto staying = new remote_toolbar::RdoMenuButton(ffi, remote_toolbar::menuText("Staying"), false, [&] { ++chosen; }, false);
      staying->setObjectName("stayingEntry");
      return std::vector<QWidget*>{closing, staying};
    });
    sub->setObjectName("submenuEntry");
    return std::vector<QWidget*>{sub};
  };
  remote_toolbar::IconButtonLook look;
  look.svg = "assets/display.svg";
  look.tooltip = "Display Settings";
  auto button = new remote_toolbar::IconSubmenuButton(window(), ffi, getter, look);
  // First on the bar, so that the cascade stays on the test screen.
  static_cast<QBoxLayout*>(toolbar()->bar()->layout())->insertWidget(0, button);
  test_support::pumpFor(50ms);
  QWidget* view = window().view();
  // Closed menus are hidden at once and deleted later.
  auto find = [&](const char* name) -> QWidget* {
    for (QWidget* w : view->findChildren<QWidget*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  };
  auto openLevels = [&]() -> ::testing::AssertionResult {
    click(button);
    // A failed ASSERT inside click() leaves only click(), so the lambda has to check for itself
    // that the menu opened.
    if (!button->menuOpen()) return ::testing::AssertionFailure() << "the menu did not open";
    clickShown("submenuEntry");
    if (!test_support::pumpUntil([&] { return find("stayingEntry") != nullptr; })) {
      return ::testing::AssertionFailure() << "the submenu did not open";
    }
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(openLevels());
  clickShown("stayingEntry");
  EXPECT_EQ(chosen, 1);
  EXPECT_NE(find("stayingEntry"), nullptr);
  EXPECT_NE(find("submenuEntry"), nullptr) << "both levels stay";
  clickShown("closingEntry");
  EXPECT_EQ(chosen, 2);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !find("submenuEntry") && !find("closingEntry"); }))
      << "every level closed";
  ASSERT_TRUE(test_support::pumpUntil([&] { return !button->menuOpen(); }));
  ASSERT_TRUE(openLevels());
  // A press outside every menu closes them all.
  QWidget* barrier = find("stayingEntry")->window();
  // The loop does not stop at the first match, so the outermost ancestor named "menuBarrier" wins;
  // if there is none, the entry's window is used.
  for (QWidget* w = find("stayingEntry"); w; w = w->parentWidget()) {
    if (w->objectName() == "menuBarrier") barrier = w;
  }
  // Two pixels inside the bottom right corner, far from the menus, which open near the bar's first
  // button. For a barrier of 1000 by 640 that is (998, 638).
  QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier, QPoint(barrier->width() - 2, barrier->height() - 2));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !find("submenuEntry") && !find("stayingEntry"); }));
  const int builds = built;
  button->setState();
  EXPECT_EQ(built, builds + 1) << "the children are asked again at every build";
}

TEST_F(ToolbarTest, TheHandleShowsItsStateAndCollapsesTheToolbar) {
  openInView();
  ASSERT_TRUE(barShown());
  remote_toolbar::DragHandle* handle = toolbar()->handle();
  EXPECT_EQ(handle->fullscreenButton()->toolTip().toStdString(), common::translate(window(), "Fullscreen"));
  EXPECT_EQ(handle->collapseButton()->toolTip().toStdString(), common::translate(window(), "Hide Toolbar"));
  // The flag is set directly, so the test covers how the handle follows the window's state without
  // really changing the window. The old handle pointer is afterwards only compared, as the widget
  // behind it has been replaced.
  state_model::stateGlobal(window()).fullscreen.set(true);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    return toolbar()->handle() && toolbar()->handle() != handle &&
           toolbar()->handle()->fullscreenButton()->toolTip().toStdString() ==
               common::translate(window(), "Exit Fullscreen");
  }));
  state_model::stateGlobal(window()).fullscreen.set(false);
  // The handle is built again for the window's state: the click goes to the new one.
  ASSERT_TRUE(test_support::pumpUntil([&] {
    return toolbar()->handle() && toolbar()->handle()->fullscreenButton()->toolTip().toStdString() ==
               common::translate(window(), "Fullscreen");
  }));
  click(toolbar()->handle()->collapseButton());
  // The toggle is stored after the core's stored state was read.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_toggle_option").empty(); }));
  EXPECT_EQ(argsOf("session_toggle_option").back()[1], "collapse_toolbar");
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->root() && !toolbar()->bar(); }));
  EXPECT_EQ(toolbar()->handle()->collapseButton()->toolTip().toStdString(), common::translate(window(), "Show Toolbar"));
}

TEST(ToolbarHandle, TheCollapseArrowPointsTowardsTheEdgeToHideAndAwayToShow) {
  using common::MaterialIcon;
  using remote_toolbar::ToolbarEdge;
  // "expanded" is the icon while the bar shows and a click hides it, "collapsed" the one while it
  // is hidden. On the right edge that is chevronRight, towards the edge, and then chevronLeft,
  // back into the page.
  struct Case {
    ToolbarEdge edge;
    MaterialIcon expanded, collapsed;
  };
  for (const Case& c : {Case{ToolbarEdge::top, MaterialIcon::expandLess, MaterialIcon::expandMore},
                        Case{ToolbarEdge::right, MaterialIcon::chevronRight, MaterialIcon::chevronLeft},
                        Case{ToolbarEdge::bottom, MaterialIcon::expandMore, MaterialIcon::expandLess},
                        Case{ToolbarEdge::left, MaterialIcon::chevronLeft, MaterialIcon::chevronRight}}) {
    EXPECT_EQ(remote_toolbar::collapseLook(c.edge, false).icon, int(c.expanded));
    EXPECT_EQ(remote_toolbar::collapseLook(c.edge, true).icon, int(c.collapsed));
    EXPECT_STREQ(remote_toolbar::collapseLook(c.edge, false).tooltip, "Hide Toolbar");
    EXPECT_STREQ(remote_toolbar::collapseLook(c.edge, true).tooltip, "Show Toolbar");
  }
}

}  // namespace

namespace {

// The bar is longer than a narrow page: it scrolls along its edge, and the wheel brings its last button in.
TEST_F(ToolbarTest, ABarLongerThanThePageScrollsWithTheWheel) {
  openInView({300, 640});
  ASSERT_TRUE(barShown());
  auto scroll = dynamic_cast<QScrollArea*>(toolbar()->barScroll());
  ASSERT_NE(scroll, nullptr);
  QWidget* close = item("closeButton");
  ASSERT_NE(close, nullptr);
  EXPECT_LE(toolbar()->root()->width(), 300) << "the bar keeps to the page";
  EXPECT_GT(toolbar()->bar()->width(), scroll->viewport()->width()) << "longer than its view";
  // Maps the button into the viewport's coordinates, where a part scrolled out lies beyond its
  // rectangle. contains() needs the whole button inside, so one cut off at the edge does not
  // count.
  auto inView = [&] {
    const QRect shown(close->mapTo(scroll->viewport(), QPoint()), close->size());
    return scroll->viewport()->rect().contains(shown);
  };
  EXPECT_FALSE(inView()) << "the last button lies past the page edge";
  // The wheel over the bar; Qt passes a real wheel event up from the button under the pointer to this view (a
  // sent one goes no further than its target, so it is sent to the view).
  QWidget* viewport = scroll->viewport();
  const QPointF at(20, viewport->height() / 2.0);
  // Each turn sends one notch down, an angle delta of -120, which must move the bar sideways. The
  // limit of 20 ends the loop when the bar does not scroll, and the check after it then fails.
  for (int notch = 0; notch < 20 && !inView(); ++notch) {
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    test_support::pumpFor(20ms);
  }
  EXPECT_TRUE(inView()) << "the wheel scrolled the bar to its end";
  QWidget* under = QApplication::widgetAt(close->mapToGlobal(close->rect().center()));
  EXPECT_TRUE(under == close || close->isAncestorOf(under)) << "the last button takes the pointer";
}

}  // namespace
