#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/shared_state.h"
#include "common/timers.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "models/canvas_model.h"
#include "models/chat_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/peer_info.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "models/relative_mouse_model.h"
#include "models/session_models.h"
#include "models/terminal_model.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

class ConstructionTest : public SessionTest {};

TEST_F(ConstructionTest, ANewSessionHoldsItsModelsInTheirStartState) {
  auto ffi = newSession();
  EXPECT_EQ(ffi->id, "");
  EXPECT_EQ(ffi->connType, models::ConnType::defaultConn);
  EXPECT_EQ(models::connTypeText(ffi->connType), "ConnType.defaultConn");
  EXPECT_FALSE(ffi->closed);
  EXPECT_TRUE(ffi->terminalModels.empty());

  // Each condition is worked out while the table is built, so all rows describe the same moment;
  // the text names the row that fails.
  struct Case {
    const char* what;
    bool holds;
  };
  const models::FfiModel& fm = *ffi->ffiModel;
  // This reference is good for as long as the model keeps this PeerInfo. FfiModel::clear() puts
  // another object in its place, so such a reference must not be held across a clear.
  const models::PeerInfo& pi = *fm.pi;
  const models::CursorModel& cursor = *ffi->cursorModel;
  const models::CanvasModel& canvas = *ffi->canvasModel;
  const models::InputModel& input = *ffi->inputModel;
  const models::RelativeMouseModel& relative = *input._relativeMouse;
  // The start value lies 3000 s in the past, so a new cursor does not look as if the peer had just
  // moved it. The range below allows 10 s for a slow run and still rules out a zero time point.
  const auto sinceLastPeerMove = engine::clockNow() - cursor.lastPeerMouse;
  // Some rows compare pointers on purpose. The permissions map is one object seen from both the
  // model and its cached peer data, and the relative mouse holds the same on flag as the input
  // model, so a change through one side shows on the other. Replacing either object on one side
  // alone would break that link. Note also the start values that are not zero or false: the cursor
  // sits at -10000, it holds mouse control, and the model is already waiting for the first image.
  const Case cases[] = {
      {"image: no picture", !ffi->imageModel->image()},
      {"image: no texture render", !ffi->imageModel->useTextureRender},
      {"image: no first-image callbacks", ffi->imageModel->firstImageCallbacks.empty()},
      {"image: the session id", ffi->imageModel->sessionId == ffi->sessionId},
      {"ffi model: no permissions", fm._permissions->empty()},
      {"ffi model: the cache holds the same permissions map", fm._permissions == fm.cachedPeerData.permissions},
      {"ffi model: not touch mode", !fm._touchMode},
      {"ffi model: retry delay 1 s", fm._retryDelaySeconds == 1},
      {"ffi model: waiting dialog may be up", fm.waitingDialogShown.get()},
      {"ffi model: waiting for the first image", fm.waitingForFirstImage.get()},
      {"ffi model: no timers", !fm._retryTimer && !fm._restartTimer && !fm._waitingDialogTimer &&
                                   !fm._pendingRestoreTimer && !fm.screenshotTimer},
      {"ffi model: the session id", fm.sessionId == ffi->sessionId},
      {"ffi model: virtual mouse off at scale 1", fm.virtualMouseMode && !fm.virtualMouseMode->showVirtualMouse &&
                                                      !fm.virtualMouseMode->showVirtualJoystick &&
                                                      fm.virtualMouseMode->virtualMouseScale == 1.0 &&
                                                      &fm.virtualMouseMode->model == &fm},
      {"peer info: texts empty", pi.version.empty() && pi.username.empty() && pi.hostname.empty() &&
                                     pi.platform.empty()},
      {"peer info: flags off", !pi.sasEnabled && !pi.isSupportMultiUiSession && !pi.features.privacyMode},
      {"peer info: display 0 shown, none reported first", pi.currentDisplay == 0 && pi.initialDisplay == -1},
      {"peer info: no displays", pi.displays.items().empty() && pi.displaysCount.get() == 0},
      {"peer info: nothing received", !pi.infoReceived.get() && pi.resolutions.empty() &&
                                          pi.platformAdditions.empty()},
      {"cursor: off every display", cursor.x == -10000 && cursor.y == -10000},
      {"cursor: id -1, hot spot and origin 0", cursor.id == "-1" && cursor.hotx == 0 && cursor.hoty == 0 &&
                                                   cursor.displayOriginX == 0 && cursor.displayOriginY == 0},
      {"cursor: holds mouse control", cursor.gotMouseControl},
      {"cursor: the peer moved 3000 s ago", sinceLastPeerMove >= std::chrono::seconds(3000) &&
                                                sinceLastPeerMove < std::chrono::seconds(3010)},
      {"cursor: caches empty", !cursor.image && cursor.images.empty() && cursor.cacheMap.empty() &&
                                   cursor.cachedKeys.empty() && cursor.remoteWindowCoords.empty()},
      {"cursor: no blocked area", !cursor.lastIsBlocked && cursor.peerId.empty()},
      {"canvas: at the origin, scale 1", canvas.x == 0 && canvas.y == 0 && canvas.scale == 1.0 &&
                                             canvas.devicePixelRatio == 1.0 && canvas.size.isNull()},
      {"canvas: scroll auto at 0", canvas.scrollStyle == models::ScrollStyle::scrollauto &&
                                       canvas.scrollX == 0 && canvas.scrollY == 0},
      {"canvas: edge scroll 100 and inactive", canvas.edgeScrollEdgeThickness == 100 &&
                                                   canvas.edgeScrollState == models::EdgeScrollState::inactive},
      {"canvas: default view style", canvas.viewStyle == models::ViewStyle::defaultViewStyle()},
      {"canvas: image fits", !canvas.imageOverflow.get() && canvas.id.empty() &&
                                 canvas.sessionId == ffi->sessionId},
      {"quality monitor: hidden, no figures", !ffi->qualityMonitorModel->show() &&
                                                  !ffi->qualityMonitorModel->data().fps},
      {"recording: off", !ffi->recordingModel->start()},
      {"elevation: both off", !ffi->elevationModel->canElevate && !ffi->elevationModel->portableServiceRunning},
      {"input: no modifiers", !input.shift && !input.ctrl && !input.alt && !input.command},
      {"input: trackpad speed 100", input.trackpadSpeedPercent == 100 && input.trackpadSpeedFactor == 1.0},
      {"relative mouse: shares the on flag", relative.enabled == input.relativeMouseMode &&
                                                 !relative.enabled->get()},
      {"relative mouse: nothing pending", relative.accumulator.x == 0 && relative.accumulator.y == 0 &&
                                              relative.pendingDx == 0 && relative.pendingDy == 0 &&
                                              relative.enableRequestNumber == 0 && !relative.flushTimer &&
                                              !relative.imageWidgetSize && !relative.skipNextMove &&
                                              !relative.disposed && relative.onDisabled},
      {"chat: no conversation at connection -2", ffi->chatModel->messages().empty() &&
                                                     ffi->chatModel->currentKey.connId == -2 &&
                                                     ffi->chatModel->currentKey.peerId.empty()},
      {"chat: the local user is Me", ffi->chatModel->me.firstName == "Me" &&
                                         !QUuid::fromString(QString::fromStdString(ffi->chatModel->me.id)).isNull()},
      {"chat: window active at 20, 80", ffi->chatModel->chatWindowActive.get() &&
                                            ffi->chatModel->chatWindowPosition == QPointF(20, 80)},
      {"chat: no unread, no call", ffi->chatModel->totalUnread.get() == 0 &&
                                       ffi->chatModel->voiceCallStatus.get() == models::VoiceCallStatus::notStarted},
      {"peer lists: their load events", ffi->recentPeersModel->loadEvent == "load_recent_peers" &&
                                            ffi->favoritePeersModel->loadEvent == "load_fav_peers" &&
                                            ffi->lanPeersModel->loadEvent == "load_lan_peers"},
      {"peer lists: their names", ffi->recentPeersModel->name == "recent peer" &&
                                      ffi->favoritePeersModel->name == "fav peer" &&
                                      ffi->lanPeersModel->name == "discovered peer"},
  };
  // The checks are non-fatal, so one run lists every row that fails.
  for (const Case& c : cases) EXPECT_TRUE(c.holds) << c.what;
}

TEST_F(ConstructionTest, SessionIdsAreNewUnlessGivenAndTheDialogManagerIsMadeOnce) {
  auto a = newSession();
  auto b = newSession();
  EXPECT_NE(a->sessionId, b->sessionId);
  // An id that is not given is a random (version 4) UUID, which is what keeps two sessions apart
  // without any shared counter.
  EXPECT_EQ(a->sessionId.version(), QUuid::Random);
  const QUuid given = QUuid::createUuid();
  EXPECT_EQ(models::FFI::create(window(), given)->sessionId, given);
  EXPECT_EQ(&a->dialogManager(), &a->dialogManager());
  // Both sessions are alive here, so different addresses really mean two managers and not one
  // address used again.
  EXPECT_NE(&a->dialogManager(), &b->dialogManager());
}

TEST_F(ConstructionTest, TheFirstSessionObjectOfAWindowServesThePeerListEvents) {
  // The global object has to be made before any other session in the window, because the first one
  // takes the peer list events.
  models::initGlobalFFI(window());
  models::FFI& global = models::globalFFI(window());
  for (auto* list : {global.recentPeersModel.get(), global.favoritePeersModel.get(), global.lanPeersModel.get()}) {
    EXPECT_TRUE(list->registeredOnlines) << list->name;
    EXPECT_TRUE(list->registeredLoad) << list->name;
  }
  // A later session's lists stay unregistered, otherwise one load event would be handled once for
  // each session in the window.
  auto later = newSession();
  for (auto* list : {later->recentPeersModel.get(), later->favoritePeersModel.get(), later->lanPeersModel.get()}) {
    EXPECT_FALSE(list->registeredOnlines) << list->name;
    EXPECT_FALSE(list->registeredLoad) << list->name;
  }
  // The refused removal is followed by a second lookup that must give the same address, so
  // references to the global object stay good while the window lives.
  EXPECT_FALSE(window().registry().remove<models::FFI>()) << "registered permanently";
  EXPECT_EQ(&models::globalFFI(window()), &global);
  EXPECT_EQ(&common::windowDialogManager(window()), &global.dialogManager()) << "the window's dialogs are its own";
  // The global object belongs to no peer, which its empty id shows.
  EXPECT_TRUE(global.id.empty());
}

TEST_F(ConstructionTest, ModelsOfAGoneSessionSkipTheirSessionSteps) {
  auto ffi = newSession();
  ffi->cursorModel->peerId = "123";
  // The three models are moved out so that they outlive the session. From the reset on they have
  // to find out for themselves that it is gone.
  auto input = std::move(ffi->inputModel);
  auto cursor = std::move(ffi->cursorModel);
  auto keep = std::move(ffi->ffiModel);
  ffi.reset();
  // Without a session the answer is no permission, although a live model counts an absent keyboard
  // entry as granted.
  EXPECT_FALSE(input->keyboardPerm());
  EXPECT_EQ(input->peerPlatform(), std::nullopt);
  cursor->updateDisplayOrigin(10, 20);  // no session to move the pointer in
  // The cursor's own position is still updated, from -10000 to the new origin plus one: 10 + 1 =
  // 11. What is skipped is the mouse message to the core.
  EXPECT_EQ(cursor->x, 11);
  EXPECT_TRUE(argsOf("session_send_mouse").empty());
  // There is no result to compare; the call passes by returning without touching the gone session.
  keep->updateLastCursorId({{"id", "9"}});
}

TEST_F(ConstructionTest, TerminalEventsReachTheModelOfTheirId) {
  auto ffi = newSession();
  // Builds an "opened" event. A null id leaves the key out altogether, which is a different case
  // from an id that cannot be read as a number.
  auto opened = [](nlohmann::json id) {
    nlohmann::json event = {{"type", "opened"}, {"success", true}};
    if (!id.is_null()) event["terminal_id"] = id;
    return event;
  };
  auto seven = std::make_shared<models::TerminalModel>(ffi, 7);
  auto zero = std::make_shared<models::TerminalModel>(ffi, 0);
  ffi->registerTerminalModel(7, seven);
  ffi->routeTerminalResponse(opened("x"));  // to 0: none yet
  // The id may come as text or as a number: "7" here and 7 further down reach the same model.
  ffi->routeTerminalResponse(opened("7"));
  EXPECT_TRUE(seven->opened());
  ffi->registerTerminalModel(0, zero);
  ffi->routeTerminalResponse(opened(nullptr));
  EXPECT_TRUE(zero->opened()) << "an event without an id counts as terminal 0";
  // Registering under an id in use replaces the earlier model, so the next event for 7 goes to the
  // new one.
  auto replacement = std::make_shared<models::TerminalModel>(ffi, 7);
  ffi->registerTerminalModel(7, replacement);
  ffi->routeTerminalResponse(opened(7));
  EXPECT_TRUE(replacement->opened());
  ffi->unregisterTerminalModel(7);
  // Delivered, this event would end the opened state. The test still owns the model after it is
  // unregistered, so the state can be read.
  ffi->routeTerminalResponse({{"type", "closed"}, {"terminal_id", 7}, {"exit_code", 0}});
  EXPECT_TRUE(replacement->opened()) << "an unregistered model hears nothing";
}

TEST_F(ConstructionTest, LoginAndSecondFactorDoNotWaitForTheCore) {
  // The core gives no answer to either call. Both methods must return all the same, since the test
  // does not run the event loop for them.
  control::script("session_login", kestrio::standin::Silence{});
  control::script("session_send2fa", kestrio::standin::Silence{});
  auto ffi = newSession();
  ffi->login("user", "os-pass", ffi->sessionId, "pass", true);
  ffi->send2FA(ffi->sessionId, "123456", false);
  ASSERT_EQ(argsOf("session_login").size(), 1u);
  // The core takes the session id first, while login() takes it third: (user, os-pass, id, pass,
  // true) is sent as (id, user, os-pass, pass, true).
  EXPECT_EQ(argsOf("session_login")[0], nlohmann::json({uuidText(ffi->sessionId), "user", "os-pass", "pass", true}));
  EXPECT_EQ(argsOf("session_send2fa")[0], nlohmann::json({uuidText(ffi->sessionId), "123456", false}));
}

}  // namespace

namespace {

class ClearTest : public SessionTest {};

TEST_F(ClearTest, ClearingForgetsThePeerButKeepsTheRetryDelay) {
  auto ffi = newSession();
  models::FfiModel& fm = *ffi->ffiModel;
  // Kept for its address alone, to show that clear() makes a new PeerInfo instead of emptying the
  // old one. It must not be read after the clear.
  models::PeerInfo* before = fm.pi.get();
  fm.pi->version = "1.4.6";
  fm._userSelectedDisplay = 1;
  fm._pendingRestoreDisplay = 2;
  fm._secure = true;
  // 8 differs from the start value of 1, so finding 8 afterwards proves that the delay was kept. A
  // reconnect that clears the model therefore goes on with its longer delay.
  fm._retryDelaySeconds = 8;
  bool fired = false;
  // The timer would fire after 10 ms. Its callback writes to a local variable, so clear() has to
  // cancel it and not just forget the peer.
  fm._waitingDialogTimer = std::make_unique<common::OneShotTimer>(&window(), 10ms, [&] { fired = true; });
  (*fm._permissions)["keyboard"] = false;
  fm.clear();
  EXPECT_NE(fm.pi.get(), before);
  EXPECT_EQ(fm.pi->version, "");
  EXPECT_FALSE(fm._userSelectedDisplay || fm._pendingRestoreDisplay || fm._secure);
  EXPECT_EQ(fm._retryDelaySeconds, 8);
  // The cached data shares the permissions map, so it has to be empty as well. The denied keyboard
  // entry set above is gone with it, which turns keyboard() back to true.
  EXPECT_TRUE(fm.cachedPeerData.permissions->empty());
  EXPECT_TRUE(fm.keyboard()) << "an absent keyboard permission counts as granted";
  // 40 ms is well past the timer's 10 ms, so a timer still running would have fired by now.
  test_support::pumpFor(40ms);
  EXPECT_FALSE(fired);
}

TEST_F(ClearTest, TheCursorGoesOffEveryDisplayAndItsRegisteredShapesAreDeleted) {
  auto ffi = newSession();
  models::CursorModel& cursor = *ffi->cursorModel;
  cursor.x = 5;
  cursor.y = 6;
  cursor.gotMouseControl = false;
  cursor.images["a"] = models::CursorImage{QImage(2, 2, QImage::Format_ARGB32)};
  // Two keys stand against one image, and they have different names, so the two deletions logged
  // below follow the key set and not the images.
  cursor.cachedKeys = {"123_1", "123_2"};
  UiLog log;
  cursor.clear();
  EXPECT_EQ(cursor.x, -10000);
  EXPECT_EQ(cursor.y, -10000);
  // Mouse control was set to false above; clear() gives it back, as in a new cursor.
  EXPECT_TRUE(cursor.gotMouseControl);
  EXPECT_TRUE(cursor.images.empty());
  EXPECT_TRUE(log.contains("deleting cursor with key 123_1"));
  EXPECT_TRUE(log.contains("deleting cursor with key 123_2"));
  EXPECT_EQ(cursor.cachedKeys.size(), 2u) << "the key set itself stays";
}

TEST_F(ClearTest, ActivatingTheLocalCursorClearsTheRemoteMoveFlag) {
  auto ffi = startedSession();
  ffi->canvasModel->activateLocalCursor();  // no states registered: nothing happens
  // The states are found by window and peer id, so they must exist under "123" before find() is
  // used. The flag is then set to true, which makes the change to false the work of the second
  // call.
  shared_state::initSharedStates(window(), "123");
  shared_state::RemoteCursorMovedState.find(window(), "123").set(true);
  ffi->canvasModel->activateLocalCursor();
  EXPECT_FALSE(shared_state::RemoteCursorMovedState.find(window(), "123").get());
}

TEST_F(ClearTest, ThePrivacyModeKeyFollowsTheSessionToggle) {
  auto ffi = newSession();
  shared_state::initSharedStates(window(), "123");
  // The reference is taken once and read after each round, so the update has to write into this
  // same state object and not register another.
  auto& key = shared_state::PrivacyModeState.find(window(), "123");
  struct Case {
    nlohmann::json toggle;
    nlohmann::json implementation;
    std::string key;
  };
  // The key is empty while the toggle is off, whatever implementation is stored. While it is on,
  // the key is the stored implementation, or privacy_mode_impl_mag if there is none. The off case
  // comes last, after a round that left a key behind, so the empty text has to come from the
  // update.
  for (const Case& c : {Case{true, nullptr, "privacy_mode_impl_mag"}, Case{true, "privacy_mode_impl_virtual_display",
                                                                           "privacy_mode_impl_virtual_display"},
                        Case{false, "privacy_mode_impl_virtual_display", ""}}) {
    // Both answers are scripted anew in each round, before the update that reads them.
    control::script("session_get_toggle_option_sync", kestrio::standin::Answer{c.toggle});
    control::script("session_get_option", kestrio::standin::Answer{c.implementation});
    const QUuid session = ffi->sessionId;
    run(ffi->ffiModel->updatePrivacyMode(session, "123"));
    EXPECT_EQ(key.get(), c.key);
  }
}

}  // namespace
