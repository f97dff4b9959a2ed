// The camera window: its answers to other windows, the tab menu, the hand-over of a session, closing (also on
// "onDestroy"), the keep-awake lock across window events, and the pointer over the picture.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "common/overlay_host.h"
#include "common/shared_state.h"
#include "common/widgets/remote_input/camera_raw_pointer_mouse_region.h"
#include "desktop/pages/camera_image.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/view_camera_page.h"
#include "desktop/pages/view_camera_tab_page.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "libkestrio/simulated_peer.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "models/wakelock_manager.h"
#include "utils/window_events.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// Runs a camera tab page against a scripted core and a simulated peer. Tests speak to the page
// through ask, as another window would, and read the effects from the tab controller, from the
// recorded core calls (argsOf) and from what the page sends out, kept in closes and asked.
class ViewCameraWindowTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    control::script("main_get_local_option", kestrio::standin::Answer{""});
    // The picture is tiny and slow on purpose of speed; its 64 by 32 size also enters the panning
    // test, which scales it up until it no longer fits the view.
    kestrio::standin::control::simulatePeer({.framesPerSecond = 2, .width = 64, .height = 32});
    // Stands in for the window manager: a close request is counted and answered, but the window
    // stays. A page that repeats its request until the window goes can therefore be seen asking
    // twice.
    engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          if (call.method == "close") ++closes;
          result.success(engine::EncodableValue());
        });
    // Stands in for the other windows. Each call becomes one line of target, method and argument,
    // such as "0 move_tab_to_new_window 7,B,...", with -1 or ? where a part is absent or has
    // another type, and gets an empty success as its answer.
    engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          const engine::EncodableValue* target = call.arguments.find("targetWindowId");
          const engine::EncodableValue* method = call.arguments.find("method");
          const engine::EncodableValue* argument = call.arguments.find("arguments");
          asked.push_back(std::to_string(target && target->asInt() ? *target->asInt() : -1) + " " +
                          (method && method->asString() ? *method->asString() : "?") + " " +
                          (argument && argument->asString() ? *argument->asString() : "?"));
          result.success(engine::EncodableValue());
        });
    if (QWidget* view = window().view()) view->show();
  }
  // Menus live in the window's overlay and not in the tab page, so deleting tabs would leave them
  // open; they are removed first. The widget given to the overlay is the menu's parent, hence
  // parentWidget.
  void TearDown() override {
    for (QWidget* menu : tabbar_widget::openMenus(window())) {
      if (auto host = common::windowOverlay(window())) host->remove(menu->parentWidget());
    }
    delete tabs;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  // The page is shown on its own here, not inside the window's view; the Escape test needs the
  // real nesting and builds the page itself instead of calling this.
  void open(nlohmann::json params) {
    tabs = new desktop::ViewCameraTabPage(window(), std::move(params));
    tabs->resize(1000, 600);
    tabs->show();
  }
  // Calls the page as another window would and turns the answer into text: strings as they are,
  // booleans as "true" or "false". A timeout after 3 s, a null or a different type gives an empty
  // string, so tests compare with a definite text where they need proof of an answer.
  std::string ask(const std::string& method, const std::string& argument = "") {
    std::string text;
    std::optional<engine::EncodableValue> answer = test_support::runTask(tabs->handleCall(method, engine::EncodableValue(argument), 0), 3s);
    if (answer && answer->asString()) text = *answer->asString();
    if (answer && answer->asBool()) text = *answer->asBool() ? "true" : "false";
    return text;
  }
  void add(const std::string& peer) { ask("new_view_camera", nlohmann::json{{"id", peer}}.dump()); }
  // Uses EXPECT because ASSERT cannot leave a function that returns a value. The session is
  // returned even if the wait times out: null means that the peer has no page, while a failed
  // connection is reported by the expectation itself.
  std::shared_ptr<models::FFI> connected(const std::string& peer) {
    desktop::ViewCameraPage* camera = tabs->page(peer);
    EXPECT_NE(camera, nullptr);
    if (!camera) return nullptr;
    // Three things must have come: the peer's info, its first image and the connection icon on the
    // tab. The menu tests right-click that chip, so the session alone being up is not enough.
    EXPECT_TRUE(test_support::pumpUntil([&] {
      return camera->ffi()->ffiModel->pi->infoReceived.get() && !camera->ffi()->ffiModel->waitingForFirstImage.get() &&
             chip(peer) && chip(peer)->connectionIcon();
    }, 5s)) << "the camera session of " << peer << " connects";
    return camera->ffi();
  }
  desktop::RemoteTabChip* chip(const std::string& peer) {
    for (desktop::RemoteTabChip* c : tabs->findChildren<desktop::RemoteTabChip*>()) {
      if (c->key() == peer) return c;
    }
    return nullptr;
  }
  std::vector<std::string> menuTexts() {
    std::vector<std::string> texts;
    std::vector<QWidget*> menus = tabbar_widget::openMenus(window());
    if (menus.empty()) return texts;
    // The last open menu is read, and its labels are taken in child order, which the tests compare
    // with the expected order of the items.
    for (QLabel* label : menus.back()->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    return texts;
  }
  // Any open menu is removed first, so that menuTexts and clickMenuItem, which look at the last
  // one, see the menu of this peer. The pump gives the removal time to finish before the new
  // press.
  void openMenu(const std::string& peer) {
    for (QWidget* menu : tabbar_widget::openMenus(window())) {
      if (auto host = common::windowOverlay(window())) host->remove(menu->parentWidget());
    }
    test_support::pumpFor(20ms);
    desktop::RemoteTabChip* target = chip(peer);
    ASSERT_NE(target, nullptr);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // A bare right-button press sent straight to the chip, at its centre; no release follows, so
    // the menu has to open on the press.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  void clickMenuItem(const std::string& text) {
    std::vector<QWidget*> menus = tabbar_widget::openMenus(window());
    ASSERT_FALSE(menus.empty());
    for (QLabel* label : menus.back()->findChildren<QLabel*>()) {
      if (label->text().toStdString() != text) continue;
      // The text sits in a label inside the item, so the walk goes up from the label to the
      // nearest button and clicks that. A label without a button above it is passed over, and the
      // search goes on.
      for (QWidget* w = label; w; w = w->parentWidget()) {
        if (auto button = qobject_cast<QAbstractButton*>(w)) {
          button->click();
          return;
        }
      }
    }
    ADD_FAILURE() << "no menu item " << text;
  }
  // Qt holds deleteLater back until control returns to the right event loop level, which nested
  // pumping may not reach. Sending the DeferredDelete events by hand lets pages and sessions
  // really die while the test waits.
  bool pumpDeletingUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
    return test_support::pumpUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return done();
    }, limit);
  }
  // Matches on the session's UUID in the first argument, so the closing of another tab's session
  // does not count.
  bool sessionClosed(const QUuid& session) {
    for (const nlohmann::json& args : argsOf("session_close")) {
      if (args[0] == uuidText(session)) return true;
    }
    return false;
  }

  desktop::ViewCameraTabPage* tabs = nullptr;
  int closes = 0;
  std::vector<std::string> asked;
};

// Walks one window with tabs A (index 0) and B (index 1) through the calls that list and select. A
// refused call must answer "false" and a repeated peer must not create a second page.
TEST_F(ViewCameraWindowTest, ListsSelectionAndAddingFollowTheTabs) {
  open({{"windowId", 3}, {"id", "A"}});
  add("B");
  ASSERT_EQ(tabs->tabController()->length(), 2);
  const std::string a = uuidText(tabs->page("A")->sessionId());
  const std::string b = uuidText(tabs->page("B")->sessionId());
  EXPECT_EQ(ask("get_remote_list"), "A,B");
  // Pairs are joined by a comma and separated by a semicolon, in tab order: A,<uuid>;B,<uuid>.
  EXPECT_EQ(ask("get_session_id_list"), "A," + a + ";B," + b);
  EXPECT_EQ(a.size(), 36u) << "the UUID's text form";

  EXPECT_EQ(ask("active_session", "A"), "true");
  EXPECT_EQ(tabs->tabController()->state.get().selected, 0);
  EXPECT_EQ(ask("active_session", "Z"), "false");

  desktop::ViewCameraPage* pageA = tabs->page("A");
  // A second request for a peer that has a tab must keep the page object, since a new one would
  // mean a new session.
  add("A");
  EXPECT_EQ(tabs->tabController()->length(), 2);
  EXPECT_EQ(tabs->page("A"), pageA) << "the page is kept, only selected";
  EXPECT_EQ(tabs->tabController()->state.get().selected, 0);

  const std::vector<nlohmann::json> added = argsOf("session_add_sync");
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(added.back()[3], true) << "isViewCamera";
  EXPECT_EQ(shared_state::RemoteCountState::find(window()).get(), 2);

  // Matching needs both the peer and the display: B with display 0 selects index 1, while B with
  // display 5 is refused although the tab exists.
  EXPECT_EQ(ask("active_display_session", R"({"id":"B","display":0})"), "true") << "a camera page shows display 0";
  EXPECT_EQ(tabs->tabController()->state.get().selected, 1);
  EXPECT_EQ(ask("active_display_session", R"({"id":"B","display":5})"), "false");
  ask("set_fullscreen", "true");
  EXPECT_TRUE(state_model::stateGlobal(window()).fullscreen.get());
  ask("set_fullscreen", "no");
  EXPECT_FALSE(state_model::stateGlobal(window()).fullscreen.get());
}

TEST_F(ViewCameraWindowTest, ASessionIdThatIsNoUuidAddsNoTab) {
  UiLog log;
  open({{"windowId", 3}, {"id", "A"}});
  add("B");
  // The text fails to parse as a UUID, so the call is logged and dropped before a tab appears; the
  // list still reads A,B.
  ask("new_view_camera", R"({"id":"C","session_id":"not-a-uuid"})");
  EXPECT_EQ(ask("get_remote_list"), "A,B");
  EXPECT_TRUE(log.contains("not a session id: not-a-uuid"));
  const QUuid given = QUuid::createUuid();
  ask("new_view_camera", nlohmann::json{{"id", "D"}, {"session_id", given.toString(QUuid::WithoutBraces).toUpper().toStdString()}}.dump());
  ASSERT_NE(tabs->page("D"), nullptr);
  EXPECT_EQ(tabs->page("D")->sessionId(), given) << "an upper-case UUID is read";
}

TEST_F(ViewCameraWindowTest, TheCachedSessionDataHandsTheSessionOver) {
  open({{"windowId", 3}, {"id", "A"}});
  add("B");
  std::shared_ptr<models::FFI> a = connected("A");
  ASSERT_TRUE(a);
  const QUuid session = a->sessionId;
  // An unknown peer yields no data, even with close set, and the tabs stay as they were.
  EXPECT_EQ(ask("get_cached_session_data", R"({"id":"Z","close":true})"), "");
  const std::string data = ask("get_cached_session_data", R"({"id":"A","close":true})");
  EXPECT_EQ(data, a->ffiModel->cachedPeerData.toString());
  EXPECT_FALSE(data.empty());
  EXPECT_EQ(ask("get_remote_list"), "B");
  // The test holds a share of the session, which would keep it alive; it must be given up before
  // the wait for the registry to lose it.
  a.reset();
  ASSERT_TRUE(pumpDeletingUntil([&] { return !window().registry().find<models::FFI>("A"); }));
  // A missing call cannot be waited for, so the test leaves time for a late session_close before
  // it looks.
  test_support::pumpFor(100ms);
  EXPECT_FALSE(sessionClosed(session)) << "the core session stays for the window that takes it";
}

// The menu depends on the number of tabs: the move entry is absent with A alone and appears once B
// is there. Moving is a request to window 0 that carries this window's id, the peer, the session
// and the window type, so the tab that moves can take its session along.
TEST_F(ViewCameraWindowTest, TheTabMenuMovesTabsAndSwitchesTheToolbar) {
  open({{"windowId", 7}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  openMenu("A");
  std::vector<std::string> one = menuTexts();
  EXPECT_EQ(one, (std::vector<std::string>{"Hide Toolbar", "Copy Fingerprint", "Close"})) << "no move with one tab";

  add("B");
  ASSERT_TRUE(connected("B"));
  openMenu("B");
  EXPECT_EQ(menuTexts(), (std::vector<std::string>{"Hide Toolbar", "Move tab to new window", "Copy Fingerprint", "Close"}));
  clickMenuItem("Move tab to new window");
  // The main window is also told that this window shows (the second tab raised it), maybe only now.
  auto moves = [&] {
    std::vector<std::string> found;
    for (const std::string& call : asked) {
      // rfind with position 0 can match at the start alone, which makes this a prefix test.
      if (call.rfind("0 move_tab_to_new_window ", 0) == 0) found.push_back(call);
    }
    return found;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return !moves().empty(); }, 3s)) << "the main window was not asked";
  EXPECT_EQ(moves(), std::vector<std::string>{"0 move_tab_to_new_window 7,B," +
                                              uuidText(tabs->page("B")->sessionId()) + ",ViewCamera"});

  std::shared_ptr<desktop::ToolbarState> toolbar = tabs->page("A")->toolbarState();
  // The label follows the current state, so the test reads it first and works from either side:
  // visible offers "Hide Toolbar", and after the click the same entry must offer "Show Toolbar".
  const bool hidden = toolbar->hide.get();
  openMenu("A");
  clickMenuItem(hidden ? "Show Toolbar" : "Hide Toolbar");
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar->hide.get() != hidden; }));
  openMenu("A");
  ASSERT_FALSE(menuTexts().empty());
  EXPECT_EQ(menuTexts().front(), hidden ? "Hide Toolbar" : "Show Toolbar");
}

TEST_F(ViewCameraWindowTest, TheLastTabClosesTheWindowAndItsSession) {
  open({{"windowId", 3}, {"id", "A"}});
  const QUuid session = tabs->page("A")->sessionId();
  tabs->tabController()->closeBy("A");
  // The fixture counts the request without closing anything, so a second one shows that the page
  // keeps asking.
  EXPECT_TRUE(test_support::pumpUntil([&] { return closes >= 2; }, 3s)) << "asked again until the window goes";
  EXPECT_TRUE(pumpDeletingUntil([&] { return sessionClosed(session); }));
}

TEST_F(ViewCameraWindowTest, OnDestroyEndsTheTabsWithoutClosingTheWindowAndALaterLastTabStillCloses) {
  open({{"windowId", 3}, {"id", "A"}});
  add("B");
  const QUuid a = tabs->page("A")->sessionId();
  const QUuid b = tabs->page("B")->sessionId();
  // Ending the tabs this way must not be taken for the user closing the last tab, which would ask
  // the window to close. The tabs still have to end their sessions and bring the shared count down
  // to 0.
  ask("onDestroy");
  EXPECT_EQ(tabs->tabController()->length(), 0);
  EXPECT_TRUE(pumpDeletingUntil([&] { return sessionClosed(a) && sessionClosed(b); })) << "both sessions end";
  test_support::pumpFor(200ms);
  EXPECT_EQ(closes, 0) << "the window is not asked to close";
  EXPECT_EQ(shared_state::RemoteCountState::find(window()).get(), 0);

  // The same page is used again: if onDestroy had left the removal callback switched off, closing
  // C would not ask for the window to close.
  add("C");
  ASSERT_EQ(tabs->tabController()->length(), 1);
  tabs->tabController()->closeBy("C");
  EXPECT_TRUE(test_support::pumpUntil([&] { return closes >= 1; }, 3s)) << "the removal callback is back";
}

TEST_F(ViewCameraWindowTest, MinimisingReleasesTheKeepAwakeLockAndRestoringTakesItAgain) {
  // Stored before the page opens, because the lock is expected to be held right after open.
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("keep-awake-during-outgoing-sessions", "Y"));
  open({{"windowId", 3}, {"id", "A"}});
  ASSERT_TRUE(models::WakelockManager::isOn(window()));
  struct Step {
    const char* event;
    bool on;
  };
  // The lock starts on, and each event must flip it: off, on, off, on. Maximize follows a second
  // minimize so that it has a released lock to take back.
  for (const Step& s : {Step{"minimize", false}, Step{"restore", true}, Step{"minimize", false},
                        Step{"maximize", true}}) {
    SCOPED_TRACE(s.event);
    utils::multiWindowEvents(window()).dispatch(s.event);
    EXPECT_EQ(models::WakelockManager::isOn(window()), s.on);
  }
  utils::multiWindowEvents(window()).dispatch("blur");
  EXPECT_FALSE(state_model::stateGlobal(window()).isFocused.get());
  utils::multiWindowEvents(window()).dispatch("focus");
  EXPECT_TRUE(state_model::stateGlobal(window()).isFocused.get());
}

TEST_F(ViewCameraWindowTest, OverThePictureAHoverPansAndAPressTakesTheFocus) {
  open({{"windowId", 3}, {"id", "A"}});
  std::shared_ptr<models::FFI> session = connected("A");
  ASSERT_TRUE(session);
  desktop::ViewCameraPage* camera = tabs->page("A");
  // The pointer region is looked for below the picture, so the picture must have its content
  // first.
  ASSERT_TRUE(test_support::pumpUntil([&] { return camera->imagePaint() && camera->imagePaint()->content(); }));
  // The region has no meta-object of its own, so it is told apart by its C++ type.
  remote_input::CameraRawPointerMouseRegion* region = nullptr;
  for (QWidget* child : camera->imagePaint()->findChildren<QWidget*>()) {
    if (!region) region = dynamic_cast<remote_input::CameraRawPointerMouseRegion*>(child);
  }
  ASSERT_NE(region, nullptr);
  models::CanvasModel& canvas = *session->canvasModel;
  // At scale 40 the 64 by 32 picture is 2560 by 1280, wider and higher than the 1000 by 600 page,
  // which leaves room to pan.
  canvas.scale = 40;  // the peer's small picture larger than the view, so that the pointer pans it
  // The pointer enters first away from where the move below (of a test before) left it, then moves.
  QTest::mouseMove(region, QPoint(region->width() / 4, 5));
  test_support::pumpFor(20ms);
  // The offset is reset after the first move has been handled; from 0, a pointer at three quarters
  // of the width must make x negative, as the picture slides left to show its right part.
  canvas.x = canvas.y = 0;
  const QPoint at(region->width() * 3 / 4, region->height() * 3 / 4);
  QTest::mouseMove(region, at);
  ASSERT_TRUE(test_support::pumpUntil([&] { return canvas.x < 0; })) << "the local view follows the pointer";
  EXPECT_TRUE(camera->cursorOverImage().get()) << "the enter step ran";
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("host_stop_system_key_propagate").empty(); }));
  EXPECT_EQ(argsOf("host_stop_system_key_propagate").back()[0], false) << "the system keys reach the page";
  // Focus is dropped first, so having it afterwards can only come from the press.
  camera->focusNode()->clearFocus();
  QTest::mousePress(region, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(region, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(camera->focusNode()->hasFocus());
  test_support::pumpFor(50ms);
  // Hovering and clicking act on the local view and focus; the pump gives a stray mouse message
  // time to show up.
  EXPECT_TRUE(argsOf("session_send_mouse").empty());
}

// The tab menu has the keyboard: Escape closes it and goes no further, and the tab page has the keys again.
TEST_F(ViewCameraWindowTest, EscapeClosesTheTabMenuAndReachesNothingBelow) {
  // In the window's view, under its overlay, as the camera window shows it.
  tabs = new desktop::ViewCameraTabPage(window(), {{"windowId", 3}, {"id", "A"}});
  QWidget* covered = common::windowOverlay(window())->covered();
  if (!covered->layout()) new QVBoxLayout(covered);
  covered->layout()->addWidget(tabs);
  window().view()->resize(1000, 600);
  window().view()->activateWindow();
  ASSERT_TRUE(connected("A"));
  desktop::ViewCameraPage* camera = tabs->page("A");
  // The page has the keyboard before the menu opens, so there is a place for it to come back to.
  camera->focusNode()->setFocus();
  ASSERT_TRUE(test_support::pumpUntil([&] { return camera->focusNode()->hasFocus(); }));
  openMenu("A");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !tabbar_widget::openMenus(window()).empty(); }));
  // Compared as a count, since the session may have received key events earlier in the test.
  const size_t keys = argsOf("session_handle_ui_key_event").size();
  // Sent to the native window and not to a widget, so Qt's own focus routing decides who gets the
  // key. Sending it to the menu directly would not show whether the menu holds the keyboard.
  QTest::keyClick(window().view()->windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(test_support::pumpUntil([&] { return tabbar_widget::openMenus(window()).empty(); }, 1s));
  EXPECT_EQ(argsOf("session_handle_ui_key_event").size(), keys) << "the key went on to the session";
  // Back where it was before the menu: the page, or its tab strip when the right click took it there.
  EXPECT_TRUE(tabs->isAncestorOf(QApplication::focusWidget())) << "the tab page has the keyboard again";
}

TEST_F(ViewCameraWindowTest, TheBackActionIsRefusedAndAsksWhetherToEndTheConnection) {
  open({{"windowId", 3}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  auto dialogWith = [](const QString& text) {
    // The dialog need not be a child of the tab page, so the search covers the application's
    // widgets and counts visible labels alone.
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->isVisible() && label->text().contains(text)) return true;
    }
    return false;
  };
  EXPECT_FALSE(tabs->page("A")->requestBack());
  EXPECT_TRUE(test_support::pumpUntil([&] { return dialogWith("Are you sure to close the connection?"); }, 3s));
  EXPECT_EQ(tabs->tabController()->length(), 1) << "the tab stays until the user answers";
}

// Masking must touch the log text and not the values in use: neither secret is logged, yet the
// password reaches the core unchanged as argument 9 of session_add_sync.
TEST_F(ViewCameraWindowTest, CallsAreLoggedWithTheirSecretsMasked) {
  UiLog log;
  open({{"windowId", 3}, {"id", "A"}});
  ask("new_view_camera", R"({"id":"B","password":"hunter2","connToken":"tok-9"})");
  EXPECT_TRUE(log.contains("[View Camera Page] call new_view_camera with args"));
  EXPECT_FALSE(log.contains("hunter2"));
  EXPECT_FALSE(log.contains("tok-9"));
  EXPECT_TRUE(log.contains("***"));
  ASSERT_FALSE(argsOf("session_add_sync").empty());
  EXPECT_EQ(argsOf("session_add_sync").back()[9], "hunter2") << "the core still gets the password";
}

}  // namespace

TEST_F(ViewCameraWindowTest, TheSessionToolbarFloatsOverThePictureAndTheTabMenuHidesIt) {
  open({{"windowId", 3}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  desktop::ViewCameraPage* camera = tabs->page("A");
  // Looked up afresh on each call, because the slot's content can come and go while the test
  // pumps.
  auto toolbar = [&] {
    QWidget* slot = camera->toolbarSlot();
    return slot ? slot->findChild<remote_toolbar::RemoteToolbar*>() : nullptr;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar() && toolbar()->root(); })) << "the toolbar shows";
  EXPECT_TRUE(toolbar()->root()->isVisible());

  const bool hidden = camera->toolbarState()->hide.get();
  // The toolbar must start visible, or the menu would offer "Show Toolbar" and the click below
  // would find no item.
  ASSERT_FALSE(hidden);
  openMenu("A");
  clickMenuItem("Hide Toolbar");
  // Taking the toolbar away, dropping its root and making the root invisible all count as hidden.
  EXPECT_TRUE(test_support::pumpUntil([&] { return !toolbar() || !toolbar()->root() || !toolbar()->root()->isVisible(); }))
      << "hidden through the tab menu";
}
