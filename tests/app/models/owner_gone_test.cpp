// Coroutines of a session's models whose owner goes while they wait resume into nothing: no crash, and
// nothing more reaches the core for the gone owner.
#include <functional>
#include <ostream>
#include <optional>
#include <string>

#include "engine/manual_clock.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/peer_info.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// What the test takes away during the wait: the session object itself, or just the window while
// the session is still held.
enum class Gone { session, window };

struct WaitCase {
  std::string name;
  // The core operation the coroutine waits on, answered with answer after the owner went; empty when it
  // waits on the clock.
  std::string awaited;
  // The late reply, sent when nobody should be listening any more.
  nlohmann::json answer;
  Gone gone;
  std::function<QCoro::Task<>(models::FFI&)> start;
  // An operation that gets no further call once the owner went; empty when the sanitizer is the witness.
  std::string after;
};

// Found by GoogleTest through the argument's type, so a failure prints the case name instead of
// the raw bytes.
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class OwnerGoneTest : public SessionTest, public ::testing::WithParamInterface<WaitCase> {};

// Start the coroutine, let it wait, take its owner away, then end the wait and watch for calls.
TEST_P(OwnerGoneTest, TheWaitingCoroutineResumesIntoNothing) {
  const WaitCase& c = GetParam();
  engine::ManualClock clock;
  // Left unanswered from before the session starts, so the wait cannot end on its own.
  if (!c.awaited.empty()) control::script(c.awaited, kestrio::standin::Silence{});
  auto ffi = startedSession();
  engine::spawn(c.start(*ffi));
  std::optional<int64_t> port;
  if (!c.awaited.empty()) {
    ASSERT_TRUE(test_support::pumpUntil([&] { return !control::callsOf(c.awaited).empty(); }))
        << c.awaited << " is not called";
    // The last call is the one to answer, since the session's start may already have made the same
    // one.
    port = control::callsOf(c.awaited).back().port;
    ASSERT_TRUE(port) << c.awaited << " is no asynchronous call";
  }
  // Counted before the owner goes; calls made up to here are allowed.
  const size_t callsBefore = c.after.empty() ? 0 : argsOf(c.after).size();

  if (c.gone == Gone::session) {
    std::weak_ptr<models::FFI> weak = ffi;
    ffi.reset();
    // If another reference kept the session alive, the coroutine would resume into a living owner
    // and the test would prove nothing.
    ASSERT_TRUE(weak.expired()) << "the session is held elsewhere";
  } else {
    closeWindow();
  }
  if (port) control::postToPort(*port, {0, c.answer});
  // Ends the waits on the clock; a held key, for example, needs only 100 ms of this second.
  clock.advance(std::chrono::seconds(1));
  test_support::pumpFor(20ms);

  if (!c.after.empty()) EXPECT_EQ(argsOf(c.after).size(), callsBefore) << c.after << " was called for a gone owner";
}

// Follows to the display that is already current, 0 to 0.
QCoro::Task<> followDisplay(models::FFI& ffi) {
  ffi.ffiModel->pi->currentDisplay = 0;
  return ffi.ffiModel->handleFollowCurrentDisplay({{"display_idx", "0"}}, ffi.sessionId, "123");
}

// The tap waits on its press and is checked on the same operation, so a release would show up as
// one more call. The cases that wait on the clock name no awaited operation and get no late reply.
INSTANTIATE_TEST_SUITE_P(
    Waits, OwnerGoneTest,
    ::testing::Values(
        WaitCase{"FollowedDisplay", "session_switch_display", nullptr, Gone::session, followDisplay, ""},
        WaitCase{"KeyboardMode", "session_get_keyboard_mode", "map", Gone::session,
                 [](models::FFI& ffi) { return ffi.inputModel->updateKeyboardMode(); }, ""},
        WaitCase{"TrackpadSpeed", "session_get_trackpad_speed", 150, Gone::session,
                 [](models::FFI& ffi) { return ffi.inputModel->updateTrackpadSpeed(); }, ""},
        WaitCase{"TapSendsNoRelease", "session_send_mouse", nullptr, Gone::session,
                 [](models::FFI& ffi) { return ffi.inputModel->tap(models::MouseButtons::left); },
                 "session_send_mouse"},
        WaitCase{"PrivacyMode", "session_get_option", "", Gone::session,
                 [](models::FFI& ffi) {
                   // Set just before the start, so the update finds the option on and goes on to
                   // the read it has to wait for.
                   control::script("session_get_toggle_option_sync", kestrio::standin::Answer{true});
                   return ffi.ffiModel->updatePrivacyMode(ffi.sessionId, "123");
                 },
                 ""},
        WaitCase{"MobileAppsKeyInAClosedWindow", "", nullptr, Gone::window,
                 [](models::FFI& ffi) { return ffi.inputModel->onMobileApps(); }, "session_send_mouse"},
        WaitCase{"HidKeyTapInAClosedWindow", "", nullptr, Gone::window,
                 [](models::FFI& ffi) { return ffi.inputModel->tapHidKey(0x66); }, "session_handle_ui_key_event"}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

class FrameOwnerGoneTest : public SessionTest {};

TEST_F(FrameOwnerGoneTest, AFirstFrameWhoseWindowGoesWhileItIsLaidOutIsReleasedOnce) {
  // Holds the layout of the first frame open, so the window can go in the middle of it.
  control::script("session_get_view_style", kestrio::standin::Silence{});
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 2, 2}});
  holdFrame(*ffi, 0, 2, 2);
  push(*ffi, kestrio::standin::FrameNotice{0});
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_get_view_style").empty(); }))
      << "the first frame is not laid out";
  // The frame has already been handed back at this point, so neither the closing window nor the
  // dying session may do it again.
  EXPECT_EQ(argsOf("session_next_rgba").size(), 1u) << "released before the layout waits";
  const size_t calls = callNames().size();
  // The window goes first and the session after it, with the event loop run after each, so
  // leftovers of either have time to show up in the counts.
  closeWindow();
  test_support::pumpFor(20ms);
  ffi.reset();
  test_support::pumpFor(20ms);
  EXPECT_EQ(argsOf("session_next_rgba").size(), 1u);
  EXPECT_EQ(callNames().size(), calls) << "a call reached the core after the window went";
}

}  // namespace
