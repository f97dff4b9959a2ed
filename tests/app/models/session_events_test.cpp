/*
 * Checks how a session's models turn incoming events into model state, dialogs and calls to the
 * core. A typical test starts a session, feeds it JSON through dispatch or applyPeerInfo, and then
 * looks at model fields, overlay entries or the argument lists recorded by the core. Timed
 * behaviour runs on an engine::ManualClock created before the session, so delays pass only when
 * the test advances it. Effects that arrive through the event loop are awaited with pumpUntil,
 * while an effect that must not happen gets a fixed time to show itself. Scripted answers are set
 * before the step that asks for them.
 */
#include <QClipboard>
#include <QGuiApplication>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/monitor_session.h"
#include "common/session_toast.h"
#include "common/shared_state.h"
#include "models/ab_model.h"
#include "models/chat_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/legacy_ab.h"
#include "models/peer_info.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "models/printer_model.h"
#include "models/server_model.h"
#include "models/session_models.h"
#include "models/state_model.h"
#include "models/wakelock_manager.h"
#include "session_events_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;
using kestrio::standin::SessionEvent;

namespace {

// The displays stand side by side: the second starts at x 1920, where the first ends, and is 1280
// wide and a little lower. Together they are 1920 + 1280 = 3200 wide.
constexpr const char* kTwoDisplays =
    R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1280,"height":1024}])";

TEST_F(SessionEventsTest, NamesPickTheirOneActionAndOthersLogTheNotHandledLine) {
  auto ffi = startedSession();
  // The per-peer states must exist before the cases below look them up by the id "123", which is
  // also the id dispatch passes to the listener.
  shared_state::initSharedStates(window(), "123");
  UiLog log;
  dispatch(*ffi, {{"name", "send_emptry_dirs"}});
  EXPECT_FALSE(log.contains("Event is not handled")) << "spelt so on purpose";
  dispatch(*ffi, {{"name", "send_empty_dirs"}});
  EXPECT_TRUE(log.contains("Event is not handled in the fixed branch: send_empty_dirs"));
  dispatch(*ffi, {{"text", "no name"}});
  EXPECT_EQ(log.count("Event is not handled in the fixed branch:"), 2);

  // changed is called only after its event was dispatched, and its lambda reads live model state
  // through references. Each event must therefore alter something: the relative mode is switched
  // on before the loop so that leaving it can be seen.
  struct Case {
    nlohmann::json event;
    std::function<bool()> changed;
  };
  const std::vector<Case> cases = {
      {{{"name", "record_status"}, {"start", "true"}}, [&] { return ffi->recordingModel->start(); }},
      {{{"name", "fingerprint"}, {"fingerprint", "ab:cd"}},
       [&] { return shared_state::FingerprintState.find(window(), "123").get() == "ab:cd"; }},
      {{{"name", "update_block_input_state"}, {"input_state", "on"}},
       [&] { return shared_state::BlockInputState.find(window(), "123").get(); }},
      {{{"name", "clipboard"}, {"content", "copied text"}},
       [&] { return QGuiApplication::clipboard()->text() == "copied text"; }},
      {{{"name", "on_voice_call_incoming"}},
       [&] { return ffi->chatModel->voiceCallStatus.get() == models::VoiceCallStatus::incoming; }},
      {{{"name", "portable_service_running"}, {"running", "true"}},
       [&] { return ffi->elevationModel->portableServiceRunning; }},
      {{{"name", "show_elevation"}, {"show", "true"}}, [&] { return ffi->serverModel->showElevation; }},
      {{{"name", "exit_relative_mouse_mode"}}, [&] { return !ffi->inputModel->isRelativeMouseMode(); }},
      {{{"name", "update_quality_status"}, {"delay", "12"}},
       [&] { return ffi->qualityMonitorModel->data().delay == std::optional<std::string>("12"); }},
  };
  ffi->inputModel->relativeMouseMode->set(true);
  ffi->chatModel->isConnManager = true;  // an incoming voice call is a connection manager's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.dump());
    dispatch(*ffi, c.event);
    EXPECT_TRUE(c.changed());
  }
  EXPECT_FALSE(log.contains("not handled in the fixed branch: record_status"));
}

TEST_F(SessionEventsTest, WindowKindDecidesForTheHashSyncAndTheRecordingStatus) {
  auto ffi = startedSession();
  if (!window().registry().find<models::FFI>()) models::initGlobalFFI(window());
  models::FFI& global = models::globalFFI(window());
  // A legacy book keeps the hash locally even while its push is refused (nobody signed in).
  auto legacy = std::make_shared<models::LegacyAb>(window());
  legacy->abPeers->push_back(models::Peer::fromJson(nlohmann::ordered_json{{"id", "77"}}));
  global.abModel->abByName.emplace_back("Legacy address book", legacy);
  const nlohmann::json hash = {{"name", "sync_peer_hash_password_to_personal_ab"}, {"id", "77"}, {"hash", "h"}};
  dispatch(*ffi, hash);
  EXPECT_EQ(legacy->abPeers->front().hash, "") << "a remote window changes nothing";
  // The same two events are judged by the window's kind. The hash was ignored while the window was
  // remote and is stored now, whereas the recording status, which a remote window accepts, is
  // ignored here.
  utils::launchState(window()).currentDesktopType = consts::DesktopType::main;
  dispatch(*ffi, {{"name", "record_status"}, {"start", "true"}});
  EXPECT_FALSE(ffi->recordingModel->start()) << "the main window keeps no recording";
  dispatch(*ffi, hash);
  EXPECT_TRUE(test_support::pumpUntil([&] { return legacy->abPeers->front().hash == "h"; }));
}

TEST_F(SessionEventsTest, AFailingEventDoesNotStopTheStream) {
  auto ffi = startedSession();
  UiLog log;
  // push sends the events through the session's stream, which the fixture's dispatch would bypass.
  // The first one fails in its handling; the stream has to log that and still deliver the second,
  // or one bad event would silence the session.
  push(*ffi, SessionEvent{R"({"name":"chat_server_mode","id":"x","text":"hi"})"});
  push(*ffi, SessionEvent{R"({"name":"record_status","start":"true"})"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->recordingModel->start(); }));
  EXPECT_TRUE(log.contains("session stream item failed"));
}

TEST_F(SessionEventsTest, TheLastInstalledDispatcherTakesUnclaimedGlobalEvents) {
  auto first = startedSession();
  auto second = newSession();
  first->ffiModel->updateEventListener(first->sessionId, "123");
  second->ffiModel->updateEventListener(second->sessionId, "456");
  const std::string event = R"({"name":"record_status","start":"true"})";
  // The event is pushed anew on each poll, because one sent before the listener is attached could
  // be missed. Repeating it does no harm, since it only sets the recording to started again. It
  // names no session, so the dispatcher installed last receives it.
  EXPECT_TRUE(test_support::pumpUntil([&] {
    control::pushGlobalEvent("remote", event);
    return second->recordingModel->start();
  }));
  EXPECT_FALSE(first->recordingModel->start());
}

TEST_F(SessionEventsTest, DisplaysTakeTheirScaleAndResolutionsSortLargestFirst) {
  UiLog log;
  struct Case {
    nlohmann::json scaled;
    double scale;
  };
  // The scale is width over scaled_width: 1920 / 1280 = 1.5, and 1920 / 960 = 2.0 even when the
  // number comes as text. 1920 / 3840 would be 0.5 and is raised to 1.0. Text that is no number
  // also gives 1.0, with a log line.
  for (const Case& c : {Case{1280, 1.5}, Case{3840, 1.0}, Case{"abc", 1.0}, Case{"960", 2.0}}) {
    const models::Display d =
        models::FfiModel::evtToDisplay({{"width", 1920}, {"height", 1080}, {"scaled_width", c.scaled}});
    EXPECT_DOUBLE_EQ(d.scale, c.scale) << c.scaled.dump();
  }
  EXPECT_TRUE(log.contains("Invalid scaled_width (abc) or width (1920), using default scale 1.0"));

  auto ffi = newSession();
  models::FfiModel& model = *ffi->ffiModel;
  // The order is by width and then by height, both descending, so 1920 x 1200 comes before 1920 x
  // 1080. The entry with width 0 is left out, which is why three of the four remain.
  model.handleResolutions(
      R"({"resolutions":[{"width":1280,"height":720},{"width":1920,"height":1080},{"width":1920,"height":1200},{"width":0,"height":5}]})");
  std::vector<std::string> texts;
  for (const auto& r : model.pi->resolutions) texts.push_back(r.toString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Resolution(1920,1200)", "Resolution(1920,1080)",
                                             "Resolution(1280,720)"}));
  model.handleResolutions("not json");
  EXPECT_EQ(model.pi->resolutions.size(), 3u) << "a failure keeps the list";
  EXPECT_TRUE(log.contains("Failed to parse resolutions:"));
}

TEST_F(SessionEventsTest, AllDisplaysSpanTheirRectangleAndEachGetsItsSize) {
  auto ffi = startedSession();
  // The current display "-1" stands for all displays. Their rectangle runs from (0, 0) to the
  // right edge 1920 + 1280 = 3200 and down to the larger height, 1080. The core is nevertheless
  // told each display's own size, by index.
  applyPeerInfo(*ffi, peerInfo(kTwoDisplays, "Mac OS", "-1"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return sizesSent().size() == 2; }));
  const std::optional<QRectF> rect = ffi->ffiModel->displaysRect();
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, QRectF(QPointF(0, 0), QPointF(3200, 1080)));
  EXPECT_EQ(sizesSent()[0], (nlohmann::json{uuidText(ffi->sessionId), 0, 1920, 1080}));
  EXPECT_EQ(sizesSent()[1], (nlohmann::json{uuidText(ffi->sessionId), 1, 1280, 1024}));

  // A Linux peer's side is divided by the scale, 2560 / 2.0 = 1280, while for a Windows peer the
  // same display keeps its 2560.
  models::Display wide{0, 0, 2560, 1440};
  wide.scale = 2.0;
  ffi->ffiModel->pi->platform = "Linux";
  EXPECT_EQ(ffi->ffiModel->_getDisplaysRect({wide}, false)->width(), 1280) << "Linux peers count scaled sides";
  ffi->ffiModel->pi->platform = "Windows";
  EXPECT_EQ(ffi->ffiModel->_getDisplaysRect({wide}, false)->width(), 2560);
}

TEST_F(SessionEventsTest, APeerInfoOfTheSimulatedDisplayTellsTheCoreItsSize) {
  auto ffi = startedSession();
  shared_state::initSharedStates(window(), "123");
  applyPeerInfo(*ffi, peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080}])"));
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  EXPECT_TRUE(pi.infoReceived.get());
  EXPECT_EQ(pi.displays.size(), 1u);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !sizesSent().empty(); }));
  EXPECT_EQ(sizesSent()[0], (nlohmann::json{uuidText(ffi->sessionId), 0, 1920, 1080}));
  EXPECT_TRUE(shared_state::KeyboardEnabledState.find(window(), "123").get());
}

TEST_F(SessionEventsTest, UnpluggedDisplaysShowTheirBoxes) {
  auto ffi = startedSession();
  // The session shows display 1, which the shorter list no longer has, so the model falls back to
  // display 0 and tells the core. A box is found by a tag made from the session id and the box's
  // type, title, text and link, so all of them must match exactly.
  applyPeerInfo(*ffi, peerInfo(kTwoDisplays, "Mac OS", "1"));
  dispatch(*ffi, {{"name", "sync_peer_info"}, {"displays", R"([{"x":0,"y":0,"width":1920,"height":1080}])"}});
  common::OverlayDialogManager& dialogs = ffi->dialogManager();
  EXPECT_TRUE(dialogs.existing(
      common::msgBoxTag(ffi->sessionId, "custom-nook-nocancel-hasclose-info", "Prompt", "display_is_plugged_out_msg", "")));
  ASSERT_FALSE(argsOf("session_switch_display").empty());
  EXPECT_EQ(argsOf("session_switch_display").back()[2], nlohmann::json::array({0}));
  dispatch(*ffi, {{"name", "sync_peer_info"}, {"displays", "[]"}});
  EXPECT_TRUE(dialogs.existing(common::msgBoxTag(ffi->sessionId, "nocancel-error", "Prompt", "No Displays", "")));
}

TEST_F(SessionEventsTest, TheUsersDisplayComesBackAtTheFirstFrameOrAfter1500ms) {
  for (bool byFrame : {true, false}) {
    SCOPED_TRACE(byFrame ? "first frame" : "timer");
    // Each round needs an empty record and its own clock and session, or calls and timers from the
    // first round would count in the second.
    control::reset();
    engine::ManualClock clock;
    auto ffi = startedSession();
    applyPeerInfo(*ffi, peerInfo(kTwoDisplays, "Mac OS", "0"));
    common::openMonitorInTheSameTab(1, *ffi, *ffi->ffiModel->pi);
    EXPECT_EQ(ffi->ffiModel->_userSelectedDisplay, 1);
    // A second peer info plays the reconnect. The peer reports display 0 again, but the user had
    // chosen 1, so that choice is kept as pending until a frame or the timer restores it.
    applyPeerInfo(*ffi, peerInfo(kTwoDisplays, "Mac OS", "0"));  // reconnected, the peer reports display 0
    EXPECT_EQ(ffi->ffiModel->_pendingRestoreDisplay, 1);
    const size_t switches = argsOf("session_switch_display").size();
    if (byFrame) {
      run(ffi->onEvent2UIRgba());
    } else {
      // One millisecond short of the limit nothing may have been sent, so the restore is bound to
      // the full 1500 ms and not to the peer info itself.
      clock.advance(std::chrono::milliseconds(1499));
      EXPECT_EQ(argsOf("session_switch_display").size(), switches);
      clock.advance(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_switch_display").size() == switches + 1; }));
    EXPECT_EQ(argsOf("session_switch_display").back()[2], nlohmann::json::array({1}));
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 1);
    EXPECT_EQ(ffi->ffiModel->_userSelectedDisplay, 1) << "the restore is no new choice";
    EXPECT_FALSE(ffi->ffiModel->_pendingRestoreDisplay);
  }
}

TEST_F(SessionEventsTest, RetriesDoubleAndABoxWithoutRetryResetsThem) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  const nlohmann::json error = {{"name", "msgbox"},     {"type", "error"}, {"title", "Connection Error"},
                                {"text", "Timeout"},    {"link", ""},      {"hasRetry", "true"}};
  // _retryDelaySeconds already holds the delay for the next failure once the box is shown. The
  // first error waits 1 second and stores 2, the second waits 2 and stores 4, the third waits 4
  // and stores 8. A box without hasRetry puts it back to 1.
  for (int delay : {1, 2, 4}) {
    dispatch(*ffi, error);
    EXPECT_EQ(ffi->ffiModel->_retryDelaySeconds, 2 * delay);
    const size_t reconnects = argsOf("session_reconnect").size();
    clock.advance(std::chrono::milliseconds(1000 * delay - 1));
    EXPECT_EQ(argsOf("session_reconnect").size(), reconnects) << delay;
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(test_support::pumpUntil([&] { return argsOf("session_reconnect").size() == reconnects + 1; }));
  }
  EXPECT_TRUE(shows(qtr("Connecting...")));
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "error"}, {"title", "Connection Error"}, {"text", "Denied"},
                  {"link", ""}});
  EXPECT_EQ(ffi->ffiModel->_retryDelaySeconds, 1);
}

TEST_F(SessionEventsTest, OfflineRetriesStop30sAfterTheFirstNotice) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  models::FfiModel& model = *ffi->ffiModel;
  EXPECT_FALSE(model.shouldAutoRetryOnOffline("error", "Connection Error", "Remote desktop is offline"))
      << "no peer info yet";
  model.pi->infoReceived.set(true);
  // This first accepted notice starts the 30 seconds. At 29999 ms a notice is still retried and at
  // 30000 ms it no longer is, so later notices do not extend the time.
  EXPECT_TRUE(model.shouldAutoRetryOnOffline("error", "Connection Error", "Remote desktop is offline"));
  clock.advance(std::chrono::milliseconds(29999));
  EXPECT_TRUE(model.shouldAutoRetryOnOffline("error", "Connection Error", "Remote desktop is offline"));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(model.shouldAutoRetryOnOffline("error", "Connection Error", "Remote desktop is offline"));
  EXPECT_FALSE(model.shouldAutoRetryOnOffline("error", "Connection Error", "Something else"));
}

TEST_F(SessionEventsTest, RestartingReconnectsOnceAndShowsConnectingAfter5s) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  const nlohmann::json restarting = {{"name", "msgbox"}, {"type", "restarting"}, {"title", "Restarting"},
                                     {"text", ""},       {"link", ""}};
  dispatch(*ffi, restarting);
  // The second message comes 1000 ms after the first and must not cause a reconnect of its own;
  // the 20 ms of pumping would reveal one. Another 4000 ms make 5000 since the first message, when
  // the connecting box appears and a second reconnect goes out.
  clock.advance(std::chrono::milliseconds(1000));
  dispatch(*ffi, restarting);
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_reconnect").size() == 1; }));
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(argsOf("session_reconnect").size(), 1u);
  EXPECT_FALSE(shows(qtr("Connecting...")));
  clock.advance(std::chrono::milliseconds(4000));
  EXPECT_TRUE(test_support::pumpUntil([&] { return shows(qtr("Connecting...")); }));
  EXPECT_TRUE(test_support::pumpUntil([&] { return argsOf("session_reconnect").size() == 2; }));
  EXPECT_EQ(argsOf("session_reconnect")[1], (nlohmann::json{uuidText(ffi->sessionId), false}));
}

// A session whose screen installed no view shows none of its boxes and says so once.
TEST_F(SessionEventsTest, ASessionWithoutAScreenShowsNothingAndSaysSoOnce) {
  // The session is created directly, without the steps of startedSession, so no screen has given
  // it a view. Three boxes and a toast are then sent, and all four together must leave a single
  // log line.
  auto ffi = models::FFI::create(window());
  const std::string sid = uuidText(ffi->sessionId);
  test_support::UiLog log;
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "error"}, {"title", "Connection Error"}, {"text", "Denied"},
                  {"link", ""}});
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "relay-hint"}, {"title", "Connection Error"},
                  {"text", "Reset by peer 10054"}, {"link", ""}});
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "input-password"}, {"title", "Password"}, {"text", ""}, {"link", ""}});
  dispatch(*ffi, {{"name", "toast"}, {"text", "Hello"}});
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(ffi->dialogManager().existing(sid + "-relay-hint"));
  EXPECT_EQ(log.count("no screen shows this session"), 1);
}

TEST_F(SessionEventsTest, RelayHintsToastsAndCancelledBoxes) {
  auto ffi = startedSession();
  const std::string sid = uuidText(ffi->sessionId);
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "relay-hint"}, {"title", "Connection Error"},
                  {"text", "Reset by peer 10054"}, {"link", ""}});
  common::OverlayDialogManager& dialogs = ffi->dialogManager();
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogs.existing(sid + "-relay-hint"); }));
  EXPECT_FALSE(shows(qtr("relay_hint_tip"))) << "no hint line";
  // The two hint types differ in more than the tip: relay-hint puts the relay button before Retry,
  // and relay-hint2 puts it after.
  EXPECT_EQ(topButtons(), (QStringList{qtr("Close"), qtr("Connect via relay"), qtr("Retry")}));
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "relay-hint2"}, {"title", "Connection Error"},
                  {"text", "Failed"}, {"link", ""}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogs.existing(sid + "-relay-hint2"); }));
  EXPECT_TRUE(shows(qtr("relay_hint_tip")));
  EXPECT_EQ(topButtons(), (QStringList{qtr("Close"), qtr("Retry"), qtr("Connect via relay")}));
  // press works on the top entry, which is the relay-hint2 box. Its reconnect passes true as
  // second argument, where a plain reconnect passes false.
  press(qtr("Connect via relay"));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_reconnect").empty(); }));
  EXPECT_EQ(argsOf("session_reconnect")[0][1], true) << "connect via relay forces the relay";

  auto x = showDialog(*ffi, sid + "-x");
  auto y = showDialog(*ffi, sid + "-y");
  ASSERT_TRUE(test_support::pumpUntil([&] { return x() && y(); }));
  // The event carries only the short tag; the session id is put in front, so "x" closes the dialog
  // sid + "-x" and leaves the one for y open.
  dispatch(*ffi, {{"name", "cancel_msgbox"}, {"tag", "x"}});
  EXPECT_FALSE(x());
  EXPECT_TRUE(y());
}

TEST_F(SessionEventsTest, ToastsLastTheirTimeAndReplaceEachOther) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  // Without a text the toast shows an indicator and no label, and without dur_msec it lasts 2000
  // ms, which the steps of 1999 and 1 check from both sides.
  dispatch(*ffi, {{"name", "toast"}});
  ASSERT_EQ(entriesNamed(common::kSessionToastName).size(), 1u);
  EXPECT_EQ(entriesNamed(common::kSessionToastName)[0]->findChildren<QLabel*>().size(), 0) << "the loading indicator";
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(entriesNamed(common::kSessionToastName).size(), 1u);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(test_support::pumpUntil([&] { return entriesNamed(common::kSessionToastName).empty(); }));

  dispatch(*ffi, {{"name", "toast"}, {"text", "First"}, {"dur_msec", 500}});
  dispatch(*ffi, {{"name", "toast"}, {"text", "Done"}, {"dur_msec", 500}});
  // The duration is text here and not a number, so this toast is not shown and the one before it
  // stays. Of the three events a single toast remains, \"Done\", which also took the place of
  // \"First\" at once.
  dispatch(*ffi, {{"name", "toast"}, {"text", "Dropped"}, {"dur_msec", "500"}});
  ASSERT_EQ(entriesNamed(common::kSessionToastName).size(), 1u);
  EXPECT_TRUE(shows(qtr("Done")));
  EXPECT_FALSE(shows(qtr("Dropped")));
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(test_support::pumpUntil([&] { return entriesNamed(common::kSessionToastName).empty(); }));
}

TEST_F(SessionEventsTest, TheWaitingBoxAsksForTheOsPasswordOnceUnlessATextureSwitchStartedIt) {
  // Both ways lead to the same waiting dialog, but only the message box leads to the input of the
  // OS password after 1500 ms. In the texture round the expected count is zero, so the loop is
  // pumped for a moment to let a wrong call appear.
  for (bool textureSwitch : {false, true}) {
    SCOPED_TRACE(textureSwitch ? "texture switch" : "waiting box");
    control::reset();
    engine::ManualClock clock;
    auto ffi = startedSession();
    if (textureSwitch) {
      dispatch(*ffi, {{"name", "use_texture_render"}, {"v", "Y"}});
    } else {
      dispatch(*ffi, {{"name", "msgbox"}, {"type", "success"}, {"title", "Successful"},
                      {"text", "Connected, waiting for image..."}, {"link", ""}});
    }
    EXPECT_TRUE(ffi->dialogManager().existing(uuidText(ffi->sessionId) + "-waiting-for-image"));
    EXPECT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_on_waiting_for_image_dialog_show").empty(); }));
    clock.advance(std::chrono::milliseconds(1500));
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(argsOf("session_input_os_password").size(), textureSwitch ? 0u : 1u);
  }
}

TEST_F(SessionEventsTest, PermissionsPrivacyAndViewOnly) {
  auto ffi = startedSession();
  shared_state::initSharedStates(window(), "123");
  ffi->inputModel->relativeMouseMode->set(true);
  // A permission message changes only the entries it names, so this one leaves the keyboard
  // allowed. The loss is then sent twice: the first ends the relative mode with a toast, and the
  // second must not add another.
  dispatch(*ffi, {{"name", "permission"}, {"clipboard", "true"}});
  EXPECT_TRUE(ffi->ffiModel->keyboard()) << "no keyboard entry keeps it";
  dispatch(*ffi, {{"name", "permission"}, {"keyboard", "false"}});
  dispatch(*ffi, {{"name", "permission"}, {"keyboard", "false"}});
  EXPECT_EQ(entriesNamed("toast").size(), 1u) << "one permission-lost toast";
  EXPECT_TRUE(shows(qtr("rel-mouse-permission-lost-tip")));
  EXPECT_FALSE(ffi->inputModel->isRelativeMouseMode());
  EXPECT_FALSE(shared_state::KeyboardEnabledState.find(window(), "123").get());

  // The core says that the option is on but gives no name for the privacy mode's implementation,
  // and the state then takes "privacy_mode_impl_mag" as its default.
  control::script("session_get_toggle_option_sync", Answer{true});
  control::script("session_get_option", Answer{nullptr});
  dispatch(*ffi, {{"name", "update_privacy_mode"}});
  EXPECT_TRUE(test_support::pumpUntil(
      [&] { return shared_state::PrivacyModeState.find(window(), "123").get() == "privacy_mode_impl_mag"; }));

  int notices = 0;
  auto subscription = ffi->ffiModel->listen([&] { ++notices; });
  // View-only depends on the peer's version. At 1.1.9 the call changes nothing and notifies
  // nobody; at 1.2.0 it notifies once and also turns on the state for showing the remote cursor.
  ffi->ffiModel->pi->version = "1.1.9";
  ffi->ffiModel->setViewOnly("123", true);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(ffi->ffiModel->viewOnly());
  ffi->ffiModel->pi->version = "1.2.0";
  ffi->ffiModel->setViewOnly("123", true);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(shared_state::ShowRemoteCursorState.find(window(), "123").get());
}

TEST_F(SessionEventsTest, QualityFiguresFollowTheShownDisplays) {
  auto ffi = startedSession();
  models::PeerInfo& pi = *ffi->ffiModel->pi;
  models::QualityMonitorModel& quality = *ffi->qualityMonitorModel;
  // The figures are keyed by display index written as text. With all displays shown they are
  // joined in index order: two displays give "30 0", and a third without a figure is filled up
  // with 0, giving "30 0 0". With display 1 alone, only its own figure is shown.
  const nlohmann::json event = {{"fps", R"({"0":30,"1":0})"}};
  pi.currentDisplay = -1;
  setDisplays(*ffi, {models::Display{}, models::Display{}});
  quality.updateQualityStatus(event);
  EXPECT_EQ(quality.data().fps, "30 0");
  setDisplays(*ffi, {models::Display{}, models::Display{}, models::Display{}});
  quality.updateQualityStatus(event);
  EXPECT_EQ(quality.data().fps, "30 0 0");
  pi.currentDisplay = 1;
  quality.updateQualityStatus(event);
  EXPECT_EQ(quality.data().fps, "0");
  pi.currentDisplay = 2;
  quality.updateQualityStatus(event);
  EXPECT_EQ(quality.data().fps, "0") << "no figure for display 2";
  // An empty delay does not wipe the last known one, so the second call leaves "5" in place.
  quality.updateQualityStatus({{"delay", "5"}});
  quality.updateQualityStatus({{"delay", ""}});
  EXPECT_EQ(quality.data().delay, "5");
}

TEST_F(SessionEventsTest, PrinterOptionsAreRepairedAgainstTheInstalledPrinters) {
  control::script("main_get_printer_names", Answer{R"(["Office","Lab"])"});
  bridge::KestrioImpl& core = models::platformFFI(window()).ffiBind();
  run(core.mainSetLocalOption(models::kKeyPrinterIncomingJobAction, "selected"));
  // The stored name is not among the installed printers, so the first of them, "Office", takes its
  // place and the action is emptied. The repaired values are also written back to the core, which
  // takes the event loop, hence the wait.
  run(core.mainSetLocalOption(models::kKeyPrinterSelectedName, "Gone"));
  const models::PrinterOptions options = models::PrinterOptions::load(window());
  EXPECT_EQ(options.action, "");
  EXPECT_EQ(options.printerName, "Office");
  EXPECT_TRUE(test_support::pumpUntil([&] { return core.mainGetLocalOption(models::kKeyPrinterSelectedName) == "Office"; }));
  EXPECT_EQ(core.mainGetLocalOption(models::kKeyPrinterIncomingJobAction), "");
  // The stored printer is valid by now, so it is the unknown action alone that is replaced with
  // the empty one.
  run(core.mainSetLocalOption(models::kKeyPrinterIncomingJobAction, "bogus"));
  EXPECT_EQ(models::PrinterOptions::load(window()).action, "");
}

TEST_F(SessionEventsTest, TheWakeLockIsOnWhileOneSessionHoldsIt) {
  bridge::KestrioImpl& core = models::platformFFI(window()).ffiBind();
  // With "N" stored, enable neither takes the lock nor remembers the key. An empty value counts as
  // allowed. The lock belongs to a set of keys: giving up "a" leaves it on for "b", and only the
  // last disable releases it.
  run(core.mainSetLocalOption("keep-awake-during-outgoing-sessions", "N"));
  models::WakelockManager::enable(window(), "a");
  EXPECT_FALSE(models::WakelockManager::isOn(window()));
  EXPECT_TRUE(models::WakelockManager::enabledKeys(window()).empty());
  run(core.mainSetLocalOption("keep-awake-during-outgoing-sessions", ""));
  models::WakelockManager::enable(window(), "a");
  models::WakelockManager::enable(window(), "b");
  models::WakelockManager::disable(window(), "a");
  EXPECT_TRUE(models::WakelockManager::isOn(window()));
  models::WakelockManager::disable(window(), "b");
  EXPECT_FALSE(models::WakelockManager::isOn(window()));
}

TEST_F(SessionEventsTest, MonitorChoicesInTheSameTabAndNewWindows) {
  auto ffi = startedSession();
  // Coordinates that are absent from the list are accepted, and the current display "-1" means
  // that all three are shown. Only then is the change to -1 below one from all to all.
  applyPeerInfo(*ffi, peerInfo(R"([{"width":10,"height":10},{"x":10,"width":10,"height":10},{"x":20,"width":10,"height":10}])",
                          "Mac OS", "-1"));
  // A picture has to be present beforehand, or the two checks on the image could not tell keeping
  // from dropping.
  run(ffi->imageModel->update(QImage(2, 2, QImage::Format_RGBA8888)));
  common::openMonitorInTheSameTab(-1, *ffi, *ffi->ffiModel->pi);
  EXPECT_EQ(argsOf("session_switch_display").back()[2], nlohmann::json::array({0, 1, 2}));
  EXPECT_TRUE(ffi->imageModel->image()) << "all to all keeps the picture";
  common::openMonitorInTheSameTab(1, *ffi, *ffi->ffiModel->pi);
  EXPECT_FALSE(ffi->imageModel->image()) << "all to one drops it";

  const std::string plain = common::openMonitorSessionRequest(window(), 2, "123", *ffi->ffiModel->pi, std::nullopt);
  EXPECT_EQ(plain.find("screen_rect"), std::string::npos);
  const std::string onScreen =
      common::openMonitorSessionRequest(window(), 2, "123", *ffi->ffiModel->pi, QRectF(0, 0, 100, 50));
  // The comparison is on text, so the order of the keys counts as well; ordered_json keeps the
  // order in which they were written. The rectangle is passed as edges, with r and b being the
  // right and bottom of the 100 x 50 area.
  EXPECT_EQ(nlohmann::ordered_json::parse(onScreen).dump(),
            R"({"window_id":-1,"peer_id":"123","display":2,"display_count":3,"window_type":1,)"
            R"("screen_rect":{"l":0.0,"t":0.0,"r":100.0,"b":50.0}})");
}

}  // namespace

namespace {

TEST_F(SessionEventsTest, SmallModelsAndTextForms) {
  EXPECT_EQ((models::Resolution{1920, 1080}).toString(), "Resolution(1920,1080)");
  EXPECT_EQ(models::connTypeText(models::ConnType::defaultConn), "ConnType.defaultConn");
  models::Display a{0, 0, 1920, 1080};
  models::Display b = a;
  b.scale = 2.0;
  EXPECT_EQ(a, b) << "the scale takes no part";

  auto ffi = startedSession();
  models::PeerInfo& pi = *ffi->ffiModel->pi;
  pi.platformAdditions = {{"headless", "true"}};
  EXPECT_FALSE(pi.isHeadless()) << "a text does not count";
  pi.platformAdditions = {{"headless", true}};
  EXPECT_TRUE(pi.isHeadless());

  struct Case {
    const char* platform;
    bool sas;
    bool canElevate;
  };
  // Elevation is offered only for a Windows peer whose sasEnabled is off. portableServiceRunning
  // is set to true before each call, so that the check can show onPeerInfo clearing it in all
  // three cases.
  for (const Case& c : {Case{"Windows", false, true}, Case{"Windows", true, false}, Case{"Linux", false, false}}) {
    pi.platform = c.platform;
    pi.sasEnabled = c.sas;
    ffi->elevationModel->portableServiceRunning = true;
    ffi->elevationModel->onPeerInfo(pi);
    EXPECT_EQ(ffi->elevationModel->canElevate, c.canElevate) << c.platform << c.sas;
    EXPECT_FALSE(ffi->elevationModel->portableServiceRunning);
  }

  // toggle asks the core for the opposite of the last reported status: false while recording, true
  // otherwise. The refresh is requested only when starting, and the first half must therefore run
  // while no refresh has been recorded yet.
  ffi->recordingModel->updateStatus(true);
  run(ffi->recordingModel->toggle());
  EXPECT_EQ(argsOf("session_record_screen").back()[1], false) << "recording: stop";
  EXPECT_TRUE(argsOf("session_refresh").empty()) << "no fresh picture to stop";
  ffi->recordingModel->updateStatus(false);
  run(ffi->recordingModel->toggle());
  EXPECT_EQ(argsOf("session_record_screen").back()[1], true);
  EXPECT_FALSE(argsOf("session_refresh").empty()) << "a fresh picture first";
}

TEST_F(SessionEventsTest, APrivacyModeFailureShowsItsBoxAfter3s) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  // This title delays the box by 3 seconds. The tag is computed from the same type, title, text
  // and link as in the event, because the box can be found by nothing else.
  dispatch(*ffi, {{"name", "msgbox"}, {"type", "error"}, {"title", "Privacy mode"}, {"text", "Failed"}, {"link", ""}});
  const std::string tag = common::msgBoxTag(ffi->sessionId, "error", "Privacy mode", "Failed", "");
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_FALSE(ffi->dialogManager().existing(tag));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(test_support::pumpUntil([&] { return ffi->dialogManager().existing(tag); }));
}

}  // namespace

namespace {

TEST_F(SessionEventsTest, TheKeyboardModeIsTheSupportedOneFirst) {
  auto ffi = startedSession();
  struct Case {
    std::string inputSource;
    nlohmann::json current;
    nlohmann::json supported;  // the answer to every support question
    std::optional<std::string> set;
  };
  // A current mode that is supported stays as it is. With none stored, "map" is set if it is
  // supported, and nothing is set if no mode is. "Input source 2" overrides even a supported
  // "translate" with "map". nullopt stands for no call to the core at all.
  const std::vector<Case> cases = {
      {"", "translate", true, std::nullopt},  // the current one stays
      {"", nullptr, true, "map"},
      {"", nullptr, false, std::nullopt},
      {"Input source 2", "translate", true, "map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputSource + " " + c.current.dump() + " " + c.supported.dump());
    control::reset();
    state_model::stateGlobal(window()).inputSource = c.inputSource;
    control::script("session_get_keyboard_mode", Answer{c.current});
    control::script("session_is_keyboard_mode_supported", Answer{c.supported});
    run(ffi->ffiModel->checkDesktopKeyboardMode());
    test_support::pumpFor(10ms);
    const auto sets = argsOf("session_set_keyboard_mode");
    if (c.set) {
      ASSERT_EQ(sets.size(), 1u);
      EXPECT_EQ(sets[0][1], *c.set);
    } else {
      EXPECT_TRUE(sets.empty());
    }
  }
}

}  // namespace

namespace {

TEST_F(SessionEventsTest, AllLocalScreensShowOneDisplayEachWhenTheSessionAsks) {
  // The three answers are scripted before the session starts: it asks for all local screens,
  // several windows per session are supported, and there are two local screens. The peer reports
  // display 1 as current, yet this window takes display 0. That is no choice of the user, so
  // nothing is left pending.
  control::script("session_get_use_all_my_displays_for_the_remote_session", Answer{"Y"});
  control::script("is_support_multi_ui_session", Answer{true});
  control::script("main_get_displays", Answer{R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":0,"w":1280,"h":1024}])"});
  auto ffi = startedSession();
  applyPeerInfo(*ffi, peerInfo(kTwoDisplays, "Mac OS", "1"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_switch_display").empty(); }, 3s));
  EXPECT_EQ(argsOf("session_switch_display")[0][2], nlohmann::json::array({0}));
  EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 0);
  EXPECT_FALSE(ffi->ffiModel->_pendingRestoreDisplay) << "no restore while all screens are used";
}

}  // namespace
