// The toolbar's monitor switching and its chat, voice-call and close buttons.
#include <QTest>

#include "common/common.h"
#include "common/shared_state.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/monitor_menu.h"
#include "models/chat_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/peer_info.h"
#include "toolbar_fixture.h"

using namespace toolbar_test;

namespace {

// Opens a session with three displays and gives the monitor tests their starting point. They set
// the current display in shared state, act through the cycle object or the submenu, and then read
// the recorded engine calls. Those calls may arrive only while events are pumped, so a test notes
// how many there were before it acts and pumps until the number grows.
class MonitorTest : public ToolbarTest {
 protected:
  // The peer is set up before the view opens, so the session finds it when connecting. The bar can
  // show before the display list is filled; waiting for three entries lets the tests use indexes 0
  // to 2. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ToolbarTest::SetUp();
    standin::control::simulatePeer({.displays = 3, .platform = "Windows", .framesPerSecond = 2});
    openInView();
    ASSERT_TRUE(barShown());
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote->ffi()->ffiModel->pi->displays.size() == 3; }));
  }
  // The index reaches the cycle only through the shared state of this window and peer, so it is
  // set before the cycle is built. It counts from 0, and -1 stands for all displays at once.
  remote_toolbar::MonitorCycle cycleAt(int current) {
    shared_state::CurrentDisplayState.find(window(), kPeer).set(current);
    return remote_toolbar::MonitorCycle(window(), kPeer, remote->ffi());
  }
  std::vector<nlohmann::json> switches() { return argsOf("session_switch_display"); }
};

// From -1 the next step is index 0, which the recorded call carries as the list [0].
TEST_F(MonitorTest, AllDisplaysShownReadsStarAndTheNextStepShowsTheFirst) {
  remote_toolbar::MonitorCycle cycle = cycleAt(-1);
  EXPECT_EQ(cycle.label(), "*");
  EXPECT_EQ(cycle.tooltip(), common::translate(window(), "Switch display") + " (*/3)");
  const size_t before = switches().size();
  cycle.next();
  ASSERT_TRUE(test_support::pumpUntil([&] { return switches().size() > before; }));
  EXPECT_NE(switches().back().dump().find("[0]"), std::string::npos) << switches().back().dump();
}

// The label counts from 1 and the index from 0: index 2 reads "3". With three displays there is no
// index 3, so the next step goes back to 0.
TEST_F(MonitorTest, TheLastDisplayWrapsToTheFirst) {
  remote_toolbar::MonitorCycle cycle = cycleAt(2);
  EXPECT_EQ(cycle.label(), "3");
  EXPECT_EQ(cycle.tooltip(), common::translate(window(), "Switch display") + " (3/3)");
  const size_t before = switches().size();
  cycle.next();
  ASSERT_TRUE(test_support::pumpUntil([&] { return switches().size() > before; }));
  EXPECT_NE(switches().back().dump().find("[0]"), std::string::npos) << switches().back().dump();
}

// Two conditions are set together here: the peer supports several UI sessions and the option for
// individual windows answers "Y". A step from display 0 must then send no switch for this session.
TEST_F(MonitorTest, WithIndividualWindowsTheChoiceLeavesThisTabAlone) {
  remote->ffi()->ffiModel->pi->isSupportMultiUiSession = true;
  standin::control::script("session_get_displays_as_individual_windows", standin::Answer{"Y"});
  const size_t before = switches().size();
  cycleAt(0).next();
  // There is no event to wait for when a call must stay away, so a fixed time is pumped in which
  // an unwanted switch would show up.
  test_support::pumpFor(100ms);
  EXPECT_EQ(switches().size(), before) << "the display opens in another tab or window";
}

TEST_F(MonitorTest, TheSubmenuListsTheDisplaysAndSwitchesInThisTab) {
  // Display 0 is made current so that its button has a known state: it must carry the active
  // colour once the submenu is open.
  shared_state::CurrentDisplayState.find(window(), kPeer).set(0);
  test_support::pumpFor(50ms);
  click(item("monitorMenu"));
  QWidget* view = window().view();
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown("monitorButton:1") != nullptr; }));
  auto second = dynamic_cast<remote_toolbar::IconMenuButton*>(shown("monitorButton:1"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tooltipKey(), "#{2} monitor");
  EXPECT_EQ(findAs<QWidget>(view, "monitorButton:-1"), nullptr) << "no \"All monitors\" without several UI sessions";
  EXPECT_EQ(findAs<remote_toolbar::IconMenuButton>(view, "monitorButton:0")->color(),
            remote_toolbar::ToolbarTheme::activeColor);
  const size_t before = switches().size();
  // The tooltip counts from 1 and the call from 0, so the button "#{2} monitor" is named
  // monitorButton:1 and must send [1].
  click(second);
  ASSERT_TRUE(test_support::pumpUntil([&] { return switches().size() > before; }));
  EXPECT_NE(switches().back().dump().find("[1]"), std::string::npos) << switches().back().dump();
}

// The big display is 3840x2160 at scale 2, so its logical size is 1920x1080, the same as the plain
// one. The plain display starts at x = 1920, where the logical width of the first ends, so the two
// tiles must be equal in size and touch without a gap.
TEST(MonitorLayout, ScaledDisplaysGiveTilesOfTheirLogicalSize) {
  models::Display big;
  big.width = 3840;
  big.height = 2160;
  big.scale = 2;
  models::Display plain;
  plain.x = 1920;
  plain.width = 1920;
  plain.height = 1080;
  const remote_toolbar::MonitorLayout layout = remote_toolbar::monitorLayout(QRectF(0, 0, 3840, 1080), {big, plain});
  ASSERT_EQ(layout.tiles.size(), 2u);
  EXPECT_EQ(layout.tiles[0].box.size(), layout.tiles[1].box.size());
  EXPECT_DOUBLE_EQ(layout.tiles[0].box.height(), 24) << "three quarters of 32";
  EXPECT_DOUBLE_EQ(layout.size.height(), 32);
  EXPECT_DOUBLE_EQ(layout.tiles[1].box.left(), layout.tiles[0].box.right());
}

TEST(MonitorLayout, ARectangleWithoutAreaGivesNoMiniatureAndAnEmptyTileNoNumber) {
  models::Display display;
  EXPECT_TRUE(remote_toolbar::monitorLayout(std::nullopt, {display}).tiles.empty());
  const remote_toolbar::MonitorLayout flat = remote_toolbar::monitorLayout(QRectF(0, 0, 1920, 0), {display});
  EXPECT_TRUE(flat.tiles.empty());
  EXPECT_EQ(flat.size.width(), 0);
  // A display of width 0 still gets a tile, so tile and display indexes stay in step; only its
  // number is left out.
  models::Display empty;
  empty.width = 0;
  const remote_toolbar::MonitorLayout some = remote_toolbar::monitorLayout(QRectF(0, 0, 1080, 720), {display, empty});
  ASSERT_EQ(some.tiles.size(), 2u);
  EXPECT_TRUE(some.tiles[0].numbered);
  EXPECT_FALSE(some.tiles[1].numbered);
}

TEST_F(ToolbarTest, TextChatOpensTheChatWindowAndClosesIt) {
  openInView();
  ASSERT_TRUE(barShown());
  auto ffi = remote->ffi();
  // The same menu entry serves both passes: the first click must leave the overlay visible, the
  // second must hide it again.
  for (bool open : {true, false}) {
    // The open chat window may stand over the chat button: the menu opens from the button itself.
    dynamic_cast<remote_toolbar::IconSubmenuButton*>(item("chatMenu"))->openMenu();
    clickShown("textChatItem");
    EXPECT_EQ(ffi->chatModel->isChatOverlayHidden(), !open);
  }
}

// Walks one call through its states. The test calls the chat model's callbacks itself to play the
// answers that would follow a request, and the bar must swap its button to match each state.
TEST_F(ToolbarTest, VoiceCallsAreAskedForWithdrawnAndEnded) {
  openInView();
  ASSERT_TRUE(barShown());
  auto ffi = remote->ffi();
  click(item("chatMenu"));
  clickShown("voiceCallItem");
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_request_voice_call").empty(); }));
  ffi->chatModel->onVoiceCallWaiting();
  ASSERT_TRUE(test_support::pumpUntil([&] { return item("voiceCallWaiting") != nullptr; }));
  auto waiting = item<remote_toolbar::IconMenuButton>("voiceCallWaiting");
  EXPECT_EQ(waiting->tooltipKey(), "Waiting");
  EXPECT_EQ(waiting->color(), remote_toolbar::ToolbarTheme::alarmColor);
  click(waiting);
  // Withdrawing a waiting request and ending a running call use the same operation, so the count
  // is 1 here and must be 2 at the end.
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("session_close_voice_call").size() == 1; }));

  // The device list is scripted before the call starts, so it is in place by the time the
  // voice-call menu asks for its entries.
  standin::control::script("main_get_sound_inputs", standin::Answer{nlohmann::json{"Mic A", "Mic B"}});
  ffi->chatModel->onVoiceCallStarted();
  ASSERT_TRUE(test_support::pumpUntil([&] { return item("voiceCallMenu") != nullptr; }));
  test_support::pumpFor(50ms);
  click(item("voiceCallMenu"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown("audioDevice:Mic B") != nullptr; }))
      << "the input devices as radio items";
  clickShown("audioDevice:Mic B");
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_voice_call_input_device").empty(); }));
  EXPECT_EQ(argsOf("set_voice_call_input_device").back()[1], "Mic B");
  click(item("voiceCallMenu"));
  clickShown("endCallItem");
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("session_close_voice_call").size() == 2; }));
}

TEST_F(ToolbarTest, CloseEndsTheTabAtOnceWhenNoNoteMayBeAsked) {
  openInView();
  ASSERT_TRUE(barShown());
  click(item("closeButton"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->page(kPeer) == nullptr; }, 3s)) << "the tab closed";
  // The page went away with its tab, so the fixture's pointer to it is cleared before anything
  // later can follow it.
  remote = nullptr;
}

}  // namespace

namespace {

TEST_F(ToolbarTest, PlugInControlsOfTheDisplayPlaceStandInTheDisplayMenu) {
  // Tall enough for the whole Display menu below the bar: the plug-in's entries come last.
  openInView({1000, 760});
  ASSERT_TRUE(barShown());
  // This answer is the stored value of the plug-in's option: "0" makes the checkbox start
  // unchecked, which is checked below.
  standin::control::script("plugin_get_session_option", standin::Answer{"0"});
  const nlohmann::json ui = nlohmann::json::array({{{"t", "Button"}, {"c", {{"key", "shot"}, {"text", "Snap"}}}},
                                                   {{"t", "Checkbox"}, {"c", {{"key", "dark"}, {"text", "Dark"}}}}});
  // The event is JSON text whose "ui" field is itself JSON text, hence the two dumps. The location
  // string is what places the entries in the Display menu.
  push(*remote->ffi(), standin::SessionEvent{nlohmann::json{{"name", "plugin_reload"}, {"id", "p"},
                                                            {"location", "client|remote|toolbar|display"},
                                                            {"ui", ui.dump()}}
                                                 .dump()});
  test_support::pumpFor(100ms);
  click(item("displayMenu"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown("pluginButton:shot") != nullptr; }));
  EXPECT_NE(dynamic_cast<remote_toolbar::MenuButton*>(shown("pluginButton:shot")), nullptr);
  auto check = dynamic_cast<remote_toolbar::CkbMenuButton*>(shown("pluginCheck:dark"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->value(), false);
  // Mouse control and a last position are given to the models first, so that there is a pointer
  // position to resend when the button is pressed.
  remote->ffi()->cursorModel->gotMouseControl = true;
  remote->ffi()->inputModel->lastPointerPosition = QPointF(120, 90);
  const size_t events = argsOf("plugin_event").size();
  clickShown("pluginButton:shot");
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("plugin_event").size() > events; }));
  bool moved = false;
  bool movedFirst = false;
  // Walks the calls in recorded order. Each plugin_event overwrites movedFirst with whether a
  // mouse call came before it: mouse then event gives true, event then mouse gives false.
  for (const auto& call : standin::control::calls()) {
    if (call.operation == "session_send_mouse") moved = true;
    if (call.operation == "plugin_event") movedFirst = moved;
  }
  EXPECT_TRUE(movedFirst) << "the pointer is resent before the plug-in hears of the press";
}

}  // namespace
