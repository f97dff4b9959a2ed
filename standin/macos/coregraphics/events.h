#pragma once
// Events as CoreGraphics offers them: event sources, keyboard, mouse and scroll events, their
// fields and flags, posting, and event taps with their run-loop sources.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace macos::cg {

enum class SourceState : std::int32_t { Private = -1, CombinedSession = 0, HidSystem = 1 };
enum class TapLocation : std::uint32_t { Hid = 0, Session = 1, AnnotatedSession = 2 };
enum class ScrollUnit : std::uint32_t { Pixel = 0, Line = 1 };

using EventType = std::uint32_t;
inline constexpr EventType kLeftMouseDown = 1;
inline constexpr EventType kLeftMouseUp = 2;
inline constexpr EventType kRightMouseDown = 3;
inline constexpr EventType kRightMouseUp = 4;
inline constexpr EventType kMouseMoved = 5;
inline constexpr EventType kKeyDown = 10;
inline constexpr EventType kKeyUp = 11;
inline constexpr EventType kFlagsChanged = 12;
inline constexpr EventType kScrollWheel = 22;
inline constexpr EventType kTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr EventType kTapDisabledByUserInput = 0xFFFFFFFF;

// Integer fields of an event.
inline constexpr std::uint32_t kFieldSourceUserData = 42;
inline constexpr std::uint32_t kFieldSourceStateId = 45;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct EventSource {
  SourceState state = SourceState::CombinedSession;
  std::uint64_t flags = 0;  // flags that events made from this source start with
};

struct Event {
  EventType type = 0;
  std::uint16_t key_code = 0;
  Point location;
  std::uint32_t mouse_button = 0;
  std::uint64_t flags = 0;
  ScrollUnit scroll_unit = ScrollUnit::Pixel;
  std::uint32_t wheel_count = 0;
  std::int32_t wheels[3] = {0, 0, 0};
  std::map<std::uint32_t, std::int64_t> fields;
};

using SourceRef = std::shared_ptr<EventSource>;
using EventRef = std::unique_ptr<Event>;

// None when the system refuses a source.
SourceRef create_event_source(SourceState state);
// An event at the current pointer location.
EventRef create_event(const EventSource* source);
EventRef create_keyboard_event(const EventSource* source, std::uint16_t key_code, bool key_down);
EventRef create_mouse_event(const EventSource* source, EventType type, Point location,
                            std::uint32_t button);
EventRef create_scroll_wheel_event(const EventSource* source, ScrollUnit unit,
                                   std::uint32_t wheel_count, std::int32_t wheel1,
                                   std::int32_t wheel2, std::int32_t wheel3);
std::int64_t event_integer_field(const Event& event, std::uint32_t field);
void set_event_integer_field(Event& event, std::uint32_t field, std::int64_t value);
void set_event_flags(Event& event, std::uint64_t flags);
void post_event(TapLocation location, const Event& event);

// Event taps. The callback answers the event to pass on, or none to drop it.
using TapCallback = std::function<EventRef(EventType type, EventRef event)>;
struct EventTap;
struct RunLoopSource;
using TapRef = std::shared_ptr<EventTap>;
using RunLoopSourceRef = std::shared_ptr<RunLoopSource>;

TapRef create_event_tap(TapLocation location, std::uint64_t event_mask, TapCallback callback);
void enable_event_tap(const TapRef& tap, bool enabled);
RunLoopSourceRef create_run_loop_source(const TapRef& tap);
void add_to_main_run_loop(const RunLoopSourceRef& source);
void remove_from_main_run_loop(const RunLoopSourceRef& source);

}  // namespace macos::cg
