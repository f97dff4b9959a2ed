// The custom image quality box and the trackpad speed box.
#include "common/shared_state.h"
#include "common/widgets/dialog/tuning_dialogs.h"
#include "models/input_model.h"
#include "models/platform_model.h"
#include "session_dialogs_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

// Checks which values the image quality and trackpad speed boxes start from, which sliders they
// show, and how often they send a value. The range rules are tested as plain calls on tables of
// cases, the sending through opened dialogs and recorded bridge calls. In the quality tests
// connected() runs before openQuality(), because the connection type and the peer version decide
// whether the frame rate slider exists. Setting a quality directly on the bridge is recorded too,
// so counts are taken after such a call.
class TuningDialogsTest : public SessionDialogsTest {
 protected:
  void connected(bool direct, const std::string& version = "1.4.6") {
    nlohmann::json info = peerInfo(R"([{"x":0,"y":0,"width":800,"height":600}])");
    // Replaces the version in the prepared peer info, so a test can pose as an older peer.
    info["version"] = version;
    applyPeerInfo(*ffi, info);
    // The state is set up for this peer id before find looks it up to set the direct flag.
    shared_state::ConnectionTypeState::init(window(), "123");
    shared_state::ConnectionTypeState::find(window(), "123").setDirect(direct);
  }
  void openQuality() {
    engine::spawn(dialog::customImageQualityDialog(ffi->sessionId, "123", ffi));
    ASSERT_TRUE(waitFor([&] { return named("qualitySlider") != nullptr; }));
  }
  std::vector<nlohmann::json> values(const std::string& op) {
    std::vector<nlohmann::json> v;
    // sent() has already dropped the session id, so index 0 is the value. This fits only
    // operations that carry an argument after the id.
    for (const nlohmann::json& args : sent(op)) v.push_back(args[0]);
    return v;
  }
};

TEST_F(TuningDialogsTest, StoredValuesOpenWithinTheirRanges) {
  struct Case {
    std::optional<std::vector<int32_t>> quality;
    std::optional<std::string> fps;
    bool wide;
    int expectedQuality, expectedFps;
  };
  // Values out of range fall back to the defaults 50 and 30 instead of being clamped: a rate of
  // 200 gives 30, not 120, and a quality of 9 gives 50. The rates 5 and 120 are kept. A quality of
  // 150 survives only in the wide range, which reaches at least 2000.
  const std::vector<Case> cases = {
      {std::vector<int32_t>{150}, "200", false, 50, 30}, {std::vector<int32_t>{150}, "abc", true, 150, 30},
      {std::vector<int32_t>{}, std::nullopt, true, 50, 30}, {std::nullopt, "4", true, 50, 30},
      {std::vector<int32_t>{9}, "120", true, 50, 120},    {std::vector<int32_t>{2000}, "5", true, 2000, 5},
  };
  for (const Case& c : cases) {
    const dialog::CustomQualityStart start = dialog::customQualityStart(c.quality, c.fps, true, c.wide);
    EXPECT_EQ(start.quality, c.expectedQuality) << c.fps.value_or("none");
    EXPECT_EQ(start.fps, c.expectedFps) << c.fps.value_or("none");
  }
}

TEST_F(TuningDialogsTest, PublicRelayedSessionHidesTheFrameRateAndCloseSendsTheStartOnce) {
  connected(false);
  run(models::platformFFI(window()).ffiBind().sessionSetCustomImageQuality(ffi->sessionId, 150));
  run(models::platformFFI(window()).ffiBind().sessionPeerOption(ffi->sessionId, "custom-fps", "200"));
  // Taken after the setup call above, which is recorded under the same name.
  const size_t before = argsOf("session_set_custom_image_quality").size();
  openQuality();
  EXPECT_EQ(named("fpsSlider"), nullptr);
  press(qtr("Close"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  const std::vector<nlohmann::json> qualities = argsOf("session_set_custom_image_quality");
  ASSERT_EQ(qualities.size(), before + 1);
  EXPECT_EQ(qualities.back()[1], 50) << "150 opens as 50 in the low range";
  // The stored rate of 200 is not sent in any form, since the slider for it is hidden.
  EXPECT_TRUE(argsOf("session_set_custom_fps").empty());
}

TEST_F(TuningDialogsTest, DirectSessionSendsEachInitialValueOnceAndThenOnlyChanges) {
  // Created before the dialog opens, so that its delayed sends wait for advance() and not for real
  // time.
  engine::ManualClock clock;
  connected(true);
  run(models::platformFFI(window()).ffiBind().sessionPeerOption(ffi->sessionId, "custom-fps", "abc"));
  openQuality();
  ASSERT_NE(named("fpsSlider"), nullptr);
  auto* quality = dynamic_cast<setting_widgets::StepSlider*>(named("qualitySlider"));
  quality->setValue(70);
  // The move is reported by hand, as setValue stands for the handle's position and onMoved for the
  // user's drag.
  quality->onMoved(70);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitFor([&] { return !argsOf("session_set_custom_fps").empty(); }));
  // The move to 70 came before the first send, so 70 takes the place of the starting 50 and only
  // one call goes out.
  EXPECT_EQ(values("session_set_custom_image_quality"), (std::vector<nlohmann::json>{70}));
  EXPECT_EQ(values("session_set_custom_fps"), (std::vector<nlohmann::json>{30})) << "abc opens as 30";
  quality->onMoved(80);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitFor([&] { return argsOf("session_set_custom_image_quality").size() == 2; }));
  press(qtr("Close"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  // Closing adds nothing, because 80 and 30 have already been sent.
  EXPECT_EQ(values("session_set_custom_image_quality"), (std::vector<nlohmann::json>{70, 80}));
  EXPECT_EQ(values("session_set_custom_fps"), (std::vector<nlohmann::json>{30}));
}

TEST_F(TuningDialogsTest, CloseWithoutAChangeSendsTheInitialValuesOnceAndOldPeersGetNoFrameRate) {
  struct Case {
    std::string version;
    bool fpsSent;
  };
  for (const Case& c : std::vector<Case>{{"1.4.6", true}, {"1.1.9", false}}) {
    SCOPED_TRACE(c.version);
    // The record keeps the calls of the round before, so each round counts from here.
    const size_t qualities = argsOf("session_set_custom_image_quality").size();
    const size_t rates = argsOf("session_set_custom_fps").size();
    connected(true, c.version);
    openQuality();
    EXPECT_EQ(named("fpsSlider") != nullptr, c.fpsSent);
    press(qtr("Close"));
    ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
    // This wait accepts extra calls, and for the old peer its second half holds at once. The pump
    // after it gives a repeated or unwanted call time to arrive before the exact counts.
    EXPECT_TRUE(waitFor([&] {
      return argsOf("session_set_custom_image_quality").size() > qualities &&
             argsOf("session_set_custom_fps").size() >= rates + (c.fpsSent ? 1 : 0);
    }));
    test_support::pumpFor(std::chrono::milliseconds(20));
    ASSERT_EQ(argsOf("session_set_custom_image_quality").size(), qualities + 1);
    EXPECT_EQ(argsOf("session_set_custom_image_quality").back()[1], 50);
    ASSERT_EQ(argsOf("session_set_custom_fps").size(), rates + (c.fpsSent ? 1 : 0));
    if (c.fpsSent) EXPECT_EQ(argsOf("session_set_custom_fps").back()[1], 30);
  }
}

TEST_F(TuningDialogsTest, TrackpadSpeedAppliesOnlyAChangedValueInRange) {
  struct Case {
    int value;
    bool applied;
  };
  // Measured against a start of 100: 5 and 1001 lie outside the range, 100 is no change, and the
  // limits 10 and 1000 themselves are allowed.
  for (const Case& c : std::vector<Case>{{5, false}, {1001, false}, {100, false}, {10, true}, {1000, true}}) {
    dialog::TrackpadSpeedChoice choice{100, std::make_shared<setting_widgets::SimpleWrapper<int>>(c.value)};
    EXPECT_EQ(choice.shouldApply(), c.applied) << c.value;
  }
  engine::spawn(dialog::trackpadSpeedDialog(ffi->sessionId, ffi));
  ASSERT_TRUE(waitFor([&] { return named("trackpadField") != nullptr; }));
  press(qtr("Close"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  EXPECT_TRUE(argsOf("session_set_trackpad_speed").empty()) << "unchanged";

  control::script("session_get_trackpad_speed", Answer{250});
  engine::spawn(dialog::trackpadSpeedDialog(ffi->sessionId, ffi));
  ASSERT_TRUE(waitFor([&] { return named("trackpadField") != nullptr; }));
  auto* field = dynamic_cast<QLineEdit*>(named("trackpadField"));
  // Selecting everything makes the typed digits replace the old number instead of extending it.
  field->selectAll();
  field->setFocus();
  QTest::keyClicks(field, "250");
  // Emits the signal directly, so no Enter key event can reach the dialog itself.
  emit field->returnPressed();
  press(qtr("Close"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  EXPECT_EQ(values("session_set_trackpad_speed"), (std::vector<nlohmann::json>{250}));
  EXPECT_EQ(ffi->inputModel->trackpadSpeedPercent, 250) << "read back after the change";
  const std::vector<std::string> names = callNames();
  auto set = std::find(names.begin(), names.end(), "session_set_trackpad_speed");
  // The search starts at the set call, so a read made while opening does not count. Without a set
  // call both iterators are the end and the check fails.
  EXPECT_NE(std::find(set, names.end(), "session_get_trackpad_speed"), names.end()) << "re-read after the set";
}

}  // namespace
