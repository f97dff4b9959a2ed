/*
 * Follows a session from start to close by the calls it leaves at the core and by the state of its
 * models. Start options decide the connection kind and whether the core session is added anew,
 * joined with a list of displays, or merely started because it exists already. Close saves the
 * canvas if a picture was shown, closes the core session unless told to keep it, and puts the
 * models back to their resting values. The recorded calls pile up until control::reset(), so tests
 * that loop over cases reset first.
 */
#include <algorithm>

#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/peer_info.h"
#include "models/state_model.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

class StartCloseTest : public SessionTest {};

TEST_F(StartCloseTest, StartFlagsChooseTheKindAndReachTheCore) {
  struct Case {
    const char* what;
    models::StartOptions options;
    models::ConnType kind;
    nlohmann::json flags;  // isFileTransfer, isViewCamera, isPortForward, isRdp, isTerminal
  };
  // Two flags at once: the kind is ranked, file transfer before camera, yet both flags still reach
  // the core as true.
  models::StartOptions fileAndCamera;
  fileAndCamera.isFileTransfer = fileAndCamera.isViewCamera = true;
  models::StartOptions rdp;
  rdp.isRdp = rdp.isPortForward = true;
  models::StartOptions camera;
  camera.isViewCamera = true;
  models::StartOptions terminal;
  terminal.isTerminal = true;
  const Case cases[] = {
      {"remote desktop", {}, models::ConnType::defaultConn, {false, false, false, false, false}},
      {"file transfer wins over camera", fileAndCamera, models::ConnType::fileTransfer, {true, true, false, false, false}},
      {"an RDP tunnel is a port forward", rdp, models::ConnType::portForward, {false, false, true, true, false}},
      {"camera", camera, models::ConnType::viewCamera, {false, true, false, false, false}},
      {"terminal", terminal, models::ConnType::terminal, {false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    // Without the reset the calls of earlier cases would still be listed, and the count of one
    // session_add_sync would fail from the second case on.
    control::reset();
    auto ffi = startedSession(c.options);
    EXPECT_EQ(ffi->connType, c.kind) << c.what;
    ASSERT_EQ(argsOf("session_add_sync").size(), 1u) << c.what;
    nlohmann::json expected = {uuidText(ffi->sessionId), "123"};
    for (const auto& flag : c.flags) expected.push_back(flag);
    // What follows the five flags when nothing is given: switch id and password go as empty texts,
    // the token as null.
    for (const nlohmann::json& rest : {nlohmann::json(""), nlohmann::json(false), nlohmann::json(""),
                                      nlohmann::json(false), nlohmann::json(nullptr)}) {
      expected.push_back(rest);
    }
    EXPECT_EQ(argsOf("session_add_sync")[0], expected) << c.what;
    EXPECT_EQ(argsOf("session_start").at(0), nlohmann::json({uuidText(ffi->sessionId), "123"})) << c.what;
    EXPECT_EQ(ffi->id, "123") << c.what;
    // The canvas takes the peer id for a remote desktop alone; the other kinds leave it empty.
    EXPECT_EQ(ffi->canvasModel->id, c.kind == models::ConnType::defaultConn ? "123" : "") << c.what;
  }
}

TEST_F(StartCloseTest, GivenTextsAndFlagsPassAsTheyAre) {
  models::StartOptions options;
  options.forceRelay = true;
  options.isSharedPassword = true;
  options.password = "secret";
  options.switchUuid = "switch";
  options.connToken = "token";
  auto ffi = startedSession(options);
  EXPECT_EQ(argsOf("session_add_sync").at(0), nlohmann::json({uuidText(ffi->sessionId), "123", false, false, false,
                                                              false, false, "switch", true, "secret", true, "token"}));
}

TEST_F(StartCloseTest, ASessionOfAnotherWindowIsJoinedOrTakenOver) {
  {
    SCOPED_TRACE("a display opened in this window");
    control::reset();
    models::StartOptions options;
    // A window id together with a display and its list means joining: the core adds this session
    // to the existing one and starts it with displays 1 and 2, and display 1 becomes the current
    // one.
    options.tabWindowId = 3;
    options.display = 1;
    options.displays = std::vector<int>{1, 2};
    auto ffi = startedSession(options);
    EXPECT_TRUE(argsOf("session_add_sync").empty());
    EXPECT_EQ(argsOf("session_add_existed_sync").at(0), nlohmann::json({"123", uuidText(ffi->sessionId), {1, 2}, false}));
    EXPECT_EQ(argsOf("session_start_with_displays").at(0), nlohmann::json({uuidText(ffi->sessionId), "123", {1, 2}}));
    EXPECT_TRUE(argsOf("session_start").empty());
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 1);
  }
  {
    SCOPED_TRACE("a whole tab moved here");
    control::reset();
    models::StartOptions options;
    // The window id alone means the core session is taken over as it is, so neither add call is
    // made and just the start goes out.
    options.tabWindowId = 3;
    auto ffi = startedSession(options);
    EXPECT_TRUE(argsOf("session_add_sync").empty());
    EXPECT_TRUE(argsOf("session_add_existed_sync").empty());
    EXPECT_EQ(argsOf("session_start").size(), 1u);
  }
}

TEST_F(StartCloseTest, JoiningWithoutDisplaysOrRefusedOpensNoStream) {
  struct Case {
    const char* what;
    std::optional<std::vector<int>> displays;
    std::string refusal;
    std::string logged;
  };
  const Case cases[] = {
      {"no displays", std::nullopt, "",
       "Unreachable, failed to add existed session to 123, the displays is null while display is 2"},
      {"refused", std::vector<int>{2}, "no such session", "Unreachable, failed to add existed session to 123, no such session"},
  };
  for (const Case& c : cases) {
    control::reset();
    // A text that is not empty is the core's refusal, and it ends up at the end of the logged
    // line. The case without displays leaves the answer unscripted.
    if (!c.refusal.empty()) control::script("session_add_existed_sync", kestrio::standin::Answer{c.refusal});
    UiLog log;
    models::StartOptions options;
    options.tabWindowId = 3;
    options.display = 2;
    options.displays = c.displays;
    auto ffi = newSession();
    ffi->start("123", options);
    // Gives a start call that should not come the time to show up before the checks for its
    // absence.
    test_support::pumpFor(50ms);
    EXPECT_TRUE(log.contains(c.logged)) << c.what;
    EXPECT_TRUE(argsOf("session_start").empty() && argsOf("session_start_with_displays").empty()) << c.what;
    EXPECT_EQ(ffi->id, "") << c.what;
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 0) << c.what;
  }
}

TEST_F(StartCloseTest, CloseAfterAPictureSavesTheCanvasThenClosesTheCoreSession) {
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 4, 2}});
  // The pixels have to be held before the notice is pushed, for the notice carries no more than
  // the display's number.
  holdFrame(*ffi, 0, 4, 2);
  push(*ffi, kestrio::standin::FrameNotice{0});
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->imageModel->image().has_value(); }));
  // The cursor is saved relative to its display: 30 - 10 gives xCursor 20 and 40 - 5 gives yCursor
  // 35.
  ffi->cursorModel->x = 30;
  ffi->cursorModel->y = 40;
  ffi->cursorModel->displayOriginX = 10;
  ffi->cursorModel->displayOriginY = 5;
  ffi->canvasModel->update(7, 8, 1.5);
  ffi->ffiModel->pi->currentDisplay = -1;
  ffi->ffiModel->_permissions->insert({"keyboard", true});
  ffi->inputModel->shift = true;
  UiLog log;
  run(ffi->close());
  const auto saved = argsOf("session_set_ui_option");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0][1], "canvas");
  // Compared as text, not parsed, so the order of the keys and the form of the numbers count too:
  // 7.0 for the canvas, but a whole -1 for the display.
  EXPECT_EQ(saved[0][2].get<std::string>(),
            R"({"xCursor":20.0,"yCursor":35.0,"xCanvas":7.0,"yCanvas":8.0,"scale":1.5,"currentDisplay":-1})");
  const auto names = callNames();
  // A missing name gives the length of the list. A lost save would thus fail the comparison below,
  // while a lost close is caught by the at(0) after it.
  auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("session_set_ui_option"), at("session_close"));
  EXPECT_EQ(argsOf("session_close").at(0), nlohmann::json({uuidText(ffi->sessionId)}));
  EXPECT_TRUE(log.contains("model 123 closed"));
  EXPECT_EQ(ffi->id, "");
  EXPECT_TRUE(ffi->closed);
  EXPECT_FALSE(ffi->imageModel->image());
  // Close has to read the models before it resets them; saved after this reset, the cursor would
  // be lost.
  EXPECT_EQ(ffi->cursorModel->x, -10000);
  EXPECT_EQ(ffi->canvasModel->scale, 1.0);
  EXPECT_TRUE(ffi->ffiModel->cachedPeerData.permissions->empty());
  EXPECT_FALSE(ffi->inputModel->shift);
  EXPECT_TRUE(ffi->inputModel->_relativeMouse->disposed);
  // The relative mode's off marker goes out.
  const auto mice = argsOf("session_send_mouse");
  // Other mouse messages may have gone out as well, such as the one the first picture causes, so
  // the marker may stand anywhere in the list.
  EXPECT_TRUE(std::any_of(mice.begin(), mice.end(), [](const nlohmann::json& a) {
    return nlohmann::json::parse(a[1].get<std::string>()) == nlohmann::json({{"relative_mouse_mode", "0"}});
  }));
}

TEST_F(StartCloseTest, CloseWithoutAPictureOrKeepingTheCoreSession) {
  auto ffi = startedSession();
  // With false the core session stays open, yet this side still lets go of its id.
  run(ffi->close(false));
  EXPECT_TRUE(argsOf("session_set_ui_option").empty()) << "no picture, no canvas";
  EXPECT_TRUE(argsOf("session_close").empty());
  EXPECT_EQ(ffi->id, "");
}

TEST_F(StartCloseTest, AFailingCanvasSaveStillClosesTheSession) {
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 2, 2}});
  holdFrame(*ffi, 0, 2, 2);
  push(*ffi, kestrio::standin::FrameNotice{0});
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->imageModel->image().has_value(); }));
  // A failed save is logged and must not end the close early, or the core session would stay open.
  control::script("session_set_ui_option", kestrio::standin::Failure{"io", "disk full", nullptr});
  UiLog log;
  run(ffi->close());
  EXPECT_EQ(argsOf("session_close").size(), 1u);
  EXPECT_TRUE(log.contains("disk full"));
  EXPECT_EQ(ffi->id, "");
}

TEST_F(StartCloseTest, RelativeModeIsMirroredForTheWindowWhileTheSessionRuns) {
  auto ffi = startedSession();
  // The map belongs to the window's state and not to the session, so it can still be read after
  // the close.
  auto& map = state_model::stateGlobal(window()).relativeMouseModeState;
  ffi->inputModel->relativeMouseMode->set(true);
  EXPECT_EQ(map.get("123"), true);
  ffi->inputModel->relativeMouseMode->set(false);
  EXPECT_EQ(map.get("123"), false);
  run(ffi->close());
  // The entry is removed, not set to false: nullopt tells a session that is gone from one whose
  // mode is off.
  EXPECT_EQ(map.get("123"), std::nullopt);
  auto unstarted = newSession();
  // The peer id is the key of the map, and a session that was not started has none.
  unstarted->inputModel->relativeMouseMode->set(true);
  EXPECT_TRUE(map.entries().empty()) << "no peer id, no entry";
}

}  // namespace
