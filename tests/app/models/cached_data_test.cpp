/*
 * Checks the record that carries a session's state from one window to another, first as text and
 * then in a real move. The text tests write a CachedPeerData, read it back and reject texts of
 * another shape. For the move, the fixture opens a sub-window through the old window and points
 * window_ at it, so sessions start there. The session's first event makes it ask the old window
 * for the cached text, which it then replays into its models. answerWith must therefore be called
 * before events are pushed, and requests collects what was asked.
 */
#include "common/shared_state.h"
#include "engine/method_channel.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/plugin_channels.h"
#include "models/cached_peer_data.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "utils/inter_window.h"
#include "generated_plugin_registrant.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// The exact text of an empty record, compared character by character, so the order of the keys and
// the lack of spaces count as part of the format.
constexpr const char* kFresh =
    R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},"permissions":{},"secure":false,"direct":false,"streamType":""})";

TEST(CachedPeerData, AFreshRecordReadsBackAsItWasWritten) {
  models::CachedPeerData fresh;
  EXPECT_EQ(fresh.toString(), kFresh);
  auto read = models::CachedPeerData::fromString(kFresh);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->toString(), kFresh);

  // A record with values in the nested parts, to show that they survive the trip too. The peer
  // info values are texts, even the list of displays, which is JSON inside a string.
  models::CachedPeerData full;
  full.peerInfo = {{"version", "1.4.6"}, {"displays", "[]"}};
  full.cursorDataList = {{{"id", "1"}}, {{"id", "2"}}};
  full.lastCursorId = {{"id", "2"}};
  (*full.permissions)["keyboard"] = true;
  full.secure = true;
  full.streamType = "Relay";
  auto again = models::CachedPeerData::fromString(full.toString());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->toString(), full.toString());
  EXPECT_EQ(again->cursorDataList.size(), 2u);
  EXPECT_EQ(again->permissions->at("keyboard"), true);
}

TEST(CachedPeerData, TextsOfAnotherShapeGiveNone) {
  test_support::ensureQtApp();
  // In order: an array at the top, broken syntax, missing keys, a number among the cursors, and a
  // text as a permission. The last two have all the keys, so the types inside the lists and maps
  // are checked as well.
  for (const char* text : {"[]", "{broken", R"({"peerInfo":{}})",
                           R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[1],"lastCursorId":{},"permissions":{},"secure":false,"direct":false,"streamType":""})",
                           R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},"permissions":{"keyboard":"yes"},"secure":false,"direct":false,"streamType":""})"}) {
    // A new log for each text, so that a message left by an earlier one cannot satisfy the check.
    UiLog log;
    EXPECT_FALSE(models::CachedPeerData::fromString(text)) << text;
    EXPECT_TRUE(log.contains("Failed to parse CachedPeerData: ")) << text;
  }
}

// The session runs in a sub-window of the window that ran it before (window 0).
class MovedSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The old window must have its plugins before the next call, since "createWindow" goes through
    // the multi-window channel and needs a handler there.
    launcher::RegisterGeneratedPlugins(*oldWindow_);
    engine::MethodChannel windows(oldWindow_->engine().appMessenger(), engine::channels::kMultiWindow);
    std::optional<int64_t> id;
    windows.invokeMethod("createWindow", std::string(R"({"type":1,"id":"123"})"),
                         [&](engine::MethodReply reply) { id = reply.value.asInt(); });
    // The reply with the new window's id comes back through events, so they are pumped until it is
    // in.
    ASSERT_TRUE(test_support::pumpUntil([&] { return id.has_value(); }));
    engine::ViewController* controller = engine::MultiWindowPlugin::controllerOf(*id);
    ASSERT_TRUE(controller);
    // From here on window() in the base class means the sub-window, and the sessions of these
    // tests start in it.
    window_ = &controller->engine();
    ASSERT_TRUE(test_support::pumpUntil([&] {
      // ffiBind throws logic_error as long as the new window's platform model is not ready. The
      // exception is taken as "not yet" and the call is tried again.
      try {
        (void)models::platformFFI(window()).ffiBind();
        return true;
      } catch (const std::logic_error&) {
        return false;
      }
    }));
  }
  void TearDown() override {
    // This is a plain pointer to an engine the fixture does not own. It is cleared before the old
    // window goes, so nothing can reach the sub-window through it during the teardown.
    window_ = nullptr;
    oldWindow_.reset();
    SessionTest::TearDown();
  }

  // The old window answers "get_cached_session_data" with the given text.
  void answerWith(std::optional<std::string> answer) {
    // No text is answered as an empty value, which is how a test plays an old window that has
    // nothing to give. The request is noted before the reply, as the method name, a space and the
    // argument.
    utils::setInterWindowHandler(oldWindow_->engine(), &oldWindow_->engine(), [this, answer](std::string method, engine::EncodableValue argument,
                                                                      int64_t) -> QCoro::Task<engine::EncodableValue> {
      requests.push_back(method + " " + *argument.asString());
      engine::EncodableValue reply = answer ? engine::EncodableValue(*answer) : engine::EncodableValue();
      co_return reply;
    });
  }

  std::vector<std::string> requests;

 private:
  std::unique_ptr<engine::ViewController> oldWindow_ =
      std::make_unique<engine::ViewController>(QStringList{}, nullptr);
};

TEST_F(MovedSessionTest, AMovedTabAsksOnceAndReplaysTheCachedData) {
  models::CachedPeerData cached;
  cached.peerInfo = {{"version", "1.4.6"},
                     {"username", "ann"},
                     {"hostname", "mac"},
                     {"platform", "Mac OS"},
                     {"current_display", "-1"},
                     {"displays", R"([{"x":0,"y":0,"width":10,"height":10},{"x":10,"width":10,"height":10},{"x":20,"width":10,"height":10}])"},
                     {"features", R"({"privacy_mode":false})"}};
  cached.cursorDataList = {{{"id", "11"}, {"name", "cursor_data"}}, {{"id", "12"}, {"name", "cursor_data"}}};
  cached.lastCursorId = {{"id", "11"}};
  (*cached.permissions)["keyboard"] = true;
  cached.secure = true;
  cached.direct = false;
  cached.streamType = "Relay";
  answerWith(cached.toString());
  shared_state::initSharedStates(window(), "123");
  shared_state::ConnectionTypeState::init(window(), "123");

  models::StartOptions options;
  // Names window 0 as the one that held the tab before, which is what makes the session ask for
  // cached data.
  options.tabWindowId = 0;
  auto ffi = startedSession(options);
  // Three events arrive while the answer may still be on its way. The check on requests below
  // expects a single request, so the later events must not ask again.
  for (const char* text : {R"({"name":"a"})", R"({"name":"b"})", R"({"name":"c"})"}) {
    push(*ffi, kestrio::standin::SessionEvent{text});
  }
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_request_new_display_init_msgs").empty(); }));
  test_support::pumpFor(50ms);
  EXPECT_EQ(requests, std::vector<std::string>{R"(get_cached_session_data {"close":true,"id":"123"})"});

  EXPECT_EQ(*ffi->ffiModel->_permissions, (models::PermissionMap{{"keyboard", true}}));
  const auto& type = shared_state::ConnectionTypeState::find(window(), "123");
  EXPECT_EQ(type.secure.get(), "secure");
  EXPECT_EQ(type.direct.get(), "_relay");
  EXPECT_EQ(type.streamType.get(), "Relay");
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  EXPECT_EQ(pi.platform, "Mac OS");
  EXPECT_EQ(pi.displays.size(), 3u);
  EXPECT_EQ(ffi->ffiModel->cachedPeerData.cursorDataList, cached.cursorDataList) << "both cursors, in order";
  EXPECT_EQ(ffi->ffiModel->cachedPeerData.lastCursorId, cached.lastCursorId);
  EXPECT_EQ(ffi->cursorModel->id, "11") << "the last cursor id comes after the cursors";
  // The window's own remote page runs a session of its own beside this one.
  auto ofThisSession = [&](const std::string& operation) {
    std::vector<nlohmann::json> calls;
    // Keeps the calls whose first argument is this session's id, so for these operations the value
    // of interest is at index 1.
    for (const auto& args : argsOf(operation)) {
      if (args.at(0) == uuidText(ffi->sessionId)) calls.push_back(args);
    }
    return calls;
  };
  EXPECT_EQ(ofThisSession("session_get_toggle_option_sync").at(0)[1], "privacy-mode");

  std::vector<nlohmann::json> refreshes;
  for (const auto& args : ofThisSession("session_refresh")) refreshes.push_back(args[1]);
  EXPECT_EQ(refreshes, (std::vector<nlohmann::json>{0, 1, 2}));
  const auto names = callNames();
  // Compares the first place of each name in the call log: the displays are refreshed before their
  // init messages are requested.
  EXPECT_LT(std::find(names.begin(), names.end(), "session_refresh"),
            std::find(names.begin(), names.end(), "session_request_new_display_init_msgs"));
}

TEST_F(MovedSessionTest, OneDisplayInANewWindowKeepsTheOldTab) {
  answerWith(models::CachedPeerData().toString());
  models::StartOptions options;
  options.tabWindowId = 0;
  options.display = 0;
  // With an explicit list of displays the request says "close":false, so the old tab stays open;
  // the test above gives no list and gets true.
  options.displays = std::vector<int>{0};
  auto ffi = startedSession(options);
  push(*ffi, kestrio::standin::SessionEvent{R"({"name":"a"})"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !requests.empty(); }));
  EXPECT_EQ(requests[0], R"(get_cached_session_data {"close":false,"id":"123"})");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_refresh").empty(); }));
  EXPECT_EQ(argsOf("session_refresh")[0][1], 0);
}

TEST_F(MovedSessionTest, NoAnswerOrABadOneEndsTheReplay) {
  struct Case {
    std::optional<std::string> answer;
    const char* logged;
  };
  // No answer and an undecodable one are told apart by their log lines. "[]" is valid JSON but not
  // an object, so fromString gives none for it.
  for (const Case& c : {Case{std::nullopt, "Unreachable, the cached data is empty."},
                        Case{std::string("[]"), "Unreachable, the cached data cannot be decoded."}}) {
    control::reset();
    requests.clear();
    answerWith(c.answer);
    UiLog log;
    models::StartOptions options;
    options.tabWindowId = 0;
    auto ffi = startedSession(options);
    push(*ffi, kestrio::standin::SessionEvent{R"({"name":"a"})"});
    ASSERT_TRUE(test_support::pumpUntil([&] { return log.contains(c.logged); })) << c.logged;
    // The log line is waited for first, so this looks at a replay that has already given up and
    // not at one that has yet to start.
    EXPECT_TRUE(argsOf("session_refresh").empty());
  }
}

}  // namespace
