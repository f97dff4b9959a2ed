/*
 * Runs sessions against a simulated peer that sends its introduction as events and then moving
 * pictures at a chosen size and rate. The peer is configured before the session starts; the
 * session's dispatcher is replaced by a recorder, while pictures still arrive through the image
 * model. Frame counters kept by the peer are compared with the release calls the core has
 * recorded. The tests pump the event loop to let things arrive, and stop pumping where the peer
 * has to carry on alone.
 */
#include <thread>

#include "libkestrio/simulated_peer.h"
#include "models/image_model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "session_fixture.h"

using namespace session_test;
namespace standin = kestrio::standin;

namespace {

class SimulatedPeerTest : public SessionTest {
 protected:
  // Events end in the list and go no further, so the tests that want pictures give the session its
  // displays with setDisplays. The recorder holds the fixture's this, so the session must not
  // deliver events after the fixture is gone.
  std::shared_ptr<models::FFI> sessionRecordingEvents(models::StartOptions options = {}) {
    auto ffi = startedSession(options);
    ffi->dispatcher = [this](nlohmann::json event) -> QCoro::Task<> {
      events.push_back(event);
      co_return;
    };
    return ffi;
  }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    // An event without a name is listed as "" instead of throwing, so it still shows up in a
    // comparison of the order.
    for (const auto& e : events) names.push_back(e.value("name", ""));
    return names;
  }
  std::vector<nlohmann::json> events;
};

TEST_F(SimulatedPeerTest, OffAfterResetSoNothingArrives) {
  auto ffi = sessionRecordingEvents();
  // Absence can be seen only by waiting. The frame count below also rules out pictures drawn but
  // not sent.
  test_support::pumpFor(100ms);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(standin::control::simulatedFrameCounts().generated, 0u);
}

TEST_F(SimulatedPeerTest, AConnectedPeerIntroducesItselfAndThePicturesMove) {
  standin::control::simulatePeer({.framesPerSecond = 60});
  auto ffi = sessionRecordingEvents();
  ASSERT_TRUE(test_support::pumpUntil([&] { return events.size() >= 7; }));
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"peer_info", "connection_ready", "permission", "fingerprint",
                                                    "msgbox", "cursor_data", "cursor_id"}));
  const nlohmann::json& info = events[0];
  EXPECT_EQ(info["version"], "1.4.6");
  EXPECT_EQ(info["platform"], "Mac OS");
  // The displays come as JSON text inside the JSON event, hence the second parse. Comparing parsed
  // values leaves the order of the keys open.
  EXPECT_EQ(nlohmann::json::parse(info["displays"].get<std::string>()),
            nlohmann::json::parse(R"([{"x":0,"y":0,"width":1920,"height":1080,"cursor_embedded":0}])"));
  EXPECT_EQ(events[2]["keyboard"], "true");
  EXPECT_EQ(events[4]["text"], "Connected, waiting for image...");
  EXPECT_EQ(events[5]["width"], 32);
  EXPECT_EQ(events[5]["colors"].size(), 32u * 32 * 4);

  setDisplays(*ffi, {models::Display{0, 0, 1920, 1080}});
  std::vector<QImage> pictures;
  auto subscription = ffi->imageModel->listen([&] {
    // The kept QImage shares its buffer with the shown one, so the next frame has to go into
    // another buffer and the three stay distinct.
    if (pictures.size() < 3) pictures.push_back(*ffi->imageModel->image());
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return pictures.size() == 3; }, 3s));
  for (const QImage& picture : pictures) EXPECT_EQ(picture.size(), QSize(1920, 1080));
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);

  test_support::pumpFor(200ms);
  EXPECT_TRUE(test_support::pumpUntil([] { return standin::control::simulatedFrameCounts().delivered > 3; }, 3s));
  const standin::PeerFrameCounts counts = standin::control::simulatedFrameCounts();
  const size_t released = argsOf("session_next_rgba").size();
  // A frame being drawn is generated and not yet delivered.
  EXPECT_LE(counts.delivered + counts.skipped, counts.generated);
  // With 20 generated, 15 delivered and 4 skipped fit, as one may be in the making; 3 skipped
  // would mean a frame was lost from the count.
  EXPECT_GE(counts.delivered + counts.skipped + 1, counts.generated);
  // The last frame delivered may still await its release: 5 delivered with 4 released is fine, 6
  // is not.
  EXPECT_LE(counts.delivered, released + 1) << "a frame goes out only after the last one was released";
  EXPECT_GT(counts.delivered, 3u);
}

// A 4K screen at 60 frames a second: its gradient drawn right to the last pixel, on the peer's own thread,
// which keeps ticking while the UI thread is busy.
TEST_F(SimulatedPeerTest, AFourKScreenStreamsFromThePeersOwnThread) {
  standin::control::simulatePeer({.framesPerSecond = 60, .width = 3840, .height = 2160});
  auto ffi = sessionRecordingEvents();
  ASSERT_TRUE(test_support::pumpUntil([&] { return events.size() >= 7; }));
  EXPECT_EQ(nlohmann::json::parse(events[0]["displays"].get<std::string>()),
            nlohmann::json::parse(R"([{"x":0,"y":0,"width":3840,"height":2160,"cursor_embedded":0}])"));
  setDisplays(*ffi, {models::Display{0, 0, 3840, 2160}});
  std::vector<QImage> pictures;
  auto subscription = ffi->imageModel->listen([&] {
    // copy() gives the kept picture pixels of its own, so the shown picture's buffer stays free to
    // take the next frame.
    if (pictures.size() < 2) pictures.push_back(ffi->imageModel->image()->copy());
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return pictures.size() == 2; }, 5s));
  for (const QImage& picture : pictures) {
    EXPECT_EQ(picture.size(), QSize(3840, 2160));
    EXPECT_FALSE(picture.hasAlphaChannel()) << "opaque, as a screen is";
    const QRgb corner = picture.pixel(3839, 2159);
    EXPECT_EQ(qRed(corner), 80);
    // In whole numbers 2159 * 255 / 2160 is 254, the value of the bottom row; a gradient that
    // stopped short would not reach it.
    EXPECT_EQ(qGreen(corner), 2159 * 255 / 2160);
    // Adding 256 covers the wrap: from 255 to 0 the difference is -255, and (-255 + 256) % 256 is
    // 1.
    EXPECT_EQ((qBlue(corner) - qBlue(picture.pixel(3838, 2159)) + 256) % 256, 1) << "blue rises along the row";
  }
  EXPECT_NE(pictures[0].pixel(500, 500), pictures[1].pixel(500, 500)) << "the pictures move";

  // The UI thread sleeps without handling events (bounded: a loaded machine draws 4K pictures slowly).
  const uint64_t ticks = standin::control::simulatedFrameCounts().generated;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  // Nothing is pumped in this loop, so no frame is handled and the count can rise only if the peer
  // ticks on without the UI thread. The deadline just ends the wait; the check after it decides.
  while (standin::control::simulatedFrameCounts().generated < ticks + 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(standin::control::simulatedFrameCounts().generated, ticks + 5) << "ticks while the UI thread sleeps";
}

TEST_F(SimulatedPeerTest, SwitchRefreshPointerAndClose) {
  // At one frame a second, the ticks lie further apart than the 900 ms allowed for the refreshed
  // picture below.
  standin::control::simulatePeer({.displays = 2, .framesPerSecond = 1, .width = 64, .height = 32});
  auto ffi = sessionRecordingEvents();
  setDisplays(*ffi, {models::Display{0, 0, 64, 32}, models::Display{64, 0, 64, 32}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return events.size() >= 7; }));
  EXPECT_EQ(nlohmann::json::parse(events[0]["displays"].get<std::string>()).size(), 2u);

  bridge::KestrioImpl& core = models::platformFFI(window()).ffiBind();
  const std::vector<int32_t> second{1};
  run(core.sessionSwitchDisplay(true, ffi->sessionId, second));
  // back() needs a list that is not empty, which the wait for seven events has ensured.
  ASSERT_TRUE(test_support::pumpUntil([&] { return eventNames().back() == "switch_display"; }));
  EXPECT_EQ(events.back()["display"], "1");
  EXPECT_EQ(events.back()["x"], "64");

  // The first picture moves the pointer to its display's origin: the test's move comes after it.
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->imageModel->image().has_value(); }, 5s));
  // The pointer is given in desktop coordinates. The second display starts at x 64, so 70 is
  // column 6 of its picture.
  const std::string move = R"({"type":"","x":"70","y":"10"})";
  run(core.sessionSendMouse(ffi->sessionId, move));
  // Starts empty and is filled by the listener alone, so the picture shown before the move cannot
  // satisfy the wait.
  std::optional<QImage> picture;
  auto subscription = ffi->imageModel->listen([&] { picture = ffi->imageModel->image(); });
  run(core.sessionRefresh(ffi->sessionId, 1));
  const QRgb marker = qRgba(255, 0, 0, 255);
  ASSERT_TRUE(test_support::pumpUntil([&] { return picture && picture->pixel(70 - 64, 10) == marker; }, 900ms))
      << "a picture with the pointer's marker at once, not on the next tick";
  EXPECT_EQ(picture->size(), QSize(64, 32));
  // Eight columns further the marker has ended, so the match above is not a picture that is red
  // all over.
  EXPECT_NE(picture->pixel(70 - 64 + 8, 10), marker);

  run(ffi->close());
  test_support::pumpFor(50ms);
  const uint64_t generated = standin::control::simulatedFrameCounts().generated;
  // Longer than the one second between ticks, so a peer still running would have counted at least
  // one more frame.
  test_support::pumpFor(1200ms);
  EXPECT_EQ(standin::control::simulatedFrameCounts().generated, generated) << "the peer of a closed session stops";
}

}  // namespace
