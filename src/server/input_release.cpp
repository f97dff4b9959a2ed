/*
 * Remembers when each remote key went down and queues key-ups for those held too long, or for all
 * of them at exit. The key-ups run on the main queue, where a raw key goes out through the
 * simulation settings and a numbered key through the shared injector. A counter of queued releases
 * lets the exit path wait for them. Each piece of shared state has its own mutex, and the map's
 * lock is not held while releases are queued.
 */
#include "server/input_release.h"

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>

#include "config/log.h"
#include "ipc/data_input.h"
#include "ipc/write_keyboard_key.h"
#include "macos/dispatch/main_queue.h"
#include "macos/injector.h"
#include "macos/key_codes.h"

namespace libkestrio::server {
namespace {

namespace cg = macos::cg;
using ipc::KeyboardKey;
using ipc::KeyboardKeyName;
using Clock = std::function<std::chrono::nanoseconds()>;

constexpr const char* kTarget = "libkestrio::server::input_service";
constexpr auto kExitReleaseWait = std::chrono::milliseconds(1000);

// Monotonic time does not follow changes of the wall clock, so setting the date neither releases
// keys early nor keeps them down longer.
std::chrono::nanoseconds monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

struct HeldKeys {
  std::mutex lock;
  std::map<HeldKey, std::chrono::nanoseconds> pressed;
  Clock clock = monotonic_now;
};

HeldKeys& held_keys() {
  static HeldKeys keys;
  return keys;
}

struct SimulationSettings {
  std::mutex lock;
  std::optional<cg::TapLocation> location;
  cg::SourceRef source;
};

SimulationSettings& simulation_settings() {
  static SimulationSettings settings;
  return settings;
}

// Key-ups queued on the main queue and not yet sent.
struct PendingReleases {
  std::mutex lock;
  std::condition_variable changed;
  // Raised before a release is queued and lowered after it has run, so zero means none is waiting
  // or in progress.
  int count = 0;
};

PendingReleases& pending_releases() {
  static PendingReleases pending;
  return pending;
}

std::optional<KeyboardKeyName> control_key(std::uint64_t number) {
  using K = KeyboardKeyName;
  // The position is the key number less one: 1 gives Alt, 5 gives Delete and 75 gives RightAlt.
  // Moving or inserting an entry shifts the numbers after it, and the second Alt must stay because
  // it holds place 45.
  static constexpr K table[] = {
      K::Alt,      K::Backspace, K::CapsLock,   K::Control,   K::Delete,      K::DownArrow,
      K::End,      K::Escape,    K::F1,         K::F10,       K::F11,         K::F12,
      K::F2,       K::F3,        K::F4,         K::F5,        K::F6,          K::F7,
      K::F8,       K::F9,        K::Home,       K::LeftArrow, K::Meta,        K::Option,
      K::PageDown, K::PageUp,    K::Return,     K::RightArrow, K::Shift,      K::Space,
      K::Tab,      K::UpArrow,   K::Numpad0,    K::Numpad1,   K::Numpad2,     K::Numpad3,
      K::Numpad4,  K::Numpad5,   K::Numpad6,    K::Numpad7,   K::Numpad8,     K::Numpad9,
      K::Cancel,   K::Clear,     K::Alt,        K::Pause,     K::Kana,        K::Hangul,
      K::Junja,    K::Final,     K::Hanja,      K::Kanji,     K::Convert,     K::Select,
      K::Print,    K::Execute,   K::Snapshot,   K::Insert,    K::Help,        K::Sleep,
      K::Separator, K::Scroll,   K::NumLock,    K::RWin,      K::Apps,        K::Multiply,
      K::Add,      K::Subtract,  K::Decimal,    K::Divide,    K::Equals,      K::NumpadEnter,
      K::RightShift, K::RightControl, K::RightAlt};
  static_assert(std::size(table) == 75);
  if (number == 0 || number > std::size(table)) return std::nullopt;
  return table[number - 1];
}

char32_t scalar_or_nul(std::uint64_t value) {
  // Surrogates and values above 0x10FFFF are not Unicode characters and become NUL, while 0x41
  // passes through as 'A'.
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return surrogate || value > 0x10FFFF ? U'\0' : static_cast<char32_t>(value);
}

void send_key_up(const KeyboardKey& key) {
  auto& shared = keyloom::shared_injector();
  // Held from the key look-up to the post, so the key code and the modifier flags come from the
  // same injector state.
  std::lock_guard guard(shared.lock);
  keyloom::Injector& injector = shared.injector;
  keyloom::KeyCode code = keyloom::key_to_keycode(injector, key);
  if (cg::SourceRef source = injector.event_source) {
    cg::EventRef event = cg::create_keyboard_event(source.get(), code, false);
    if (event)
      keyloom::post_keyboard_event(injector.modifier_flags, injector.leave_flags, std::move(event),
                                   code);
  }
}

// Runs on the main queue.
void release_held_key(const HeldKey& held) {
  if (const auto* raw = std::get_if<RawHeldKey>(&held.key)) {
    // A raw key carries its own kind and code, so it needs no look-up and bypasses the injector.
    keyloom::macos::SimKey key{keyloom::macos::SimKey::kRawKey, 0, raw->kind, raw->code};
    post_sim_event(keyloom::macos::SimKeyUp{key});
    return;
  }
  std::uint64_t number = std::get<std::uint64_t>(held.key);
  KeyboardKey key;
  // For example, 10064 is 9999 + 65 and gives the character 'A', while 5 gives the control key
  // Delete. 0 and the numbers from 76 to 9998 name no key and end here without an event.
  if (number >= kFirstCharacterKeyNumber) {
    key = KeyboardKey::layout(scalar_or_nul(number - kFirstCharacterKeyNumber));
  } else if (auto name = control_key(number)) {
    key = KeyboardKey::named(*name);
  } else {
    return;
  }
  send_key_up(key);
  std::string name;
  ipc::format_keyboard_key(key, name);
  TOV_LOG(kTarget, debug, "Fixed {} timeout", name);
}

void queue_release(const HeldKey& key) {
  auto& pending = pending_releases();
  {
    std::lock_guard guard(pending.lock);
    // Counted before queueing; otherwise the main queue could run the release first and take the
    // count below zero, or a waiter could see zero too early.
    ++pending.count;
  }
  // The key is captured by copy, because the caller's map may be gone when this runs.
  macos::dispatch::main_queue().async([key] {
    release_held_key(key);
    auto& p = pending_releases();
    std::lock_guard guard(p.lock);
    --p.count;
    p.changed.notify_all();
  });
}

void wait_for_queued_releases() {
  auto& pending = pending_releases();
  auto none_left = [&pending] {
    std::lock_guard guard(pending.lock);
    return pending.count == 0;
  };
  auto& queue = macos::dispatch::main_queue();
  // The releases run on the main thread, so it must not simply block here: it drives the queue
  // itself until the count is zero or the time is up. Another thread can sleep on the condition
  // variable instead.
  if (queue.is_main_thread()) {
    queue.run_until(none_left, kExitReleaseWait);
    return;
  }
  std::unique_lock guard(pending.lock);
  pending.changed.wait_for(guard, kExitReleaseWait, [&pending] { return pending.count == 0; });
}

}  // namespace

void record_held_key(const HeldKey& key, bool down) {
  auto& keys = held_keys();
  std::lock_guard guard(keys.lock);
  // A repeated down overwrites the time, so the timeout counts from the latest one. An up for a
  // key that is not recorded changes nothing.
  if (down)
    keys.pressed[key] = keys.clock();
  else
    keys.pressed.erase(key);
}

void release_held_keys(bool at_exit) {
  auto& keys = held_keys();
  std::map<HeldKey, std::chrono::nanoseconds> copy;
  std::chrono::nanoseconds now;
  {
    std::lock_guard guard(keys.lock);
    if (keys.pressed.empty()) return;
    // The loop works on a copy because record_held_key takes the same non-recursive lock, and
    // because it erases entries that the loop would otherwise be walking over.
    copy = keys.pressed;
    now = keys.clock();
  }
  for (const auto& [key, pressed_at] : copy) {
    if (!at_exit) {
      // A press time later than now counts as no time elapsed. Otherwise fractions of a
      // millisecond are dropped: a key down for 359999 ms is kept, and one down for 360000 ms is
      // released.
      auto elapsed = pressed_at > now ? std::chrono::milliseconds(0)
                                      : std::chrono::duration_cast<std::chrono::milliseconds>(now - pressed_at);
      if (elapsed < kHeldKeyTimeout) continue;
    }
    // The entry is removed before the release is queued, so a later call does not queue the same
    // key again.
    record_held_key(key, false);
    queue_release(key);
  }
}

void fix_key_down_timeout_at_exit() {
  static std::atomic<bool> closed = false;
  // The exchange lets only the first caller through; a later one returns at once, even while the
  // first is still waiting.
  if (closed.exchange(true)) return;
  release_held_keys(true);
  TOV_LOG(kTarget, info, "fix_key_down_timeout_at_exit");
  wait_for_queued_releases();
}

void post_sim_event(const keyloom::macos::SimEvent& event) {
  auto& settings = simulation_settings();
  // Held until the event is posted, so the source and the location used belong to the same
  // settings.
  std::lock_guard guard(settings.lock);
  if (!settings.location) return;
  cg::EventRef made = keyloom::macos::create_sim_event(event, settings.source);
  if (made) cg::post_event(*settings.location, *made);
}

void set_simulation_settings(std::optional<cg::TapLocation> location, cg::SourceRef source) {
  auto& settings = simulation_settings();
  std::lock_guard guard(settings.lock);
  settings.location = location;
  settings.source = std::move(source);
}

// Presses already recorded keep their old times, and readings of the new clock are compared with
// them.
void set_uptime_clock(std::function<std::chrono::nanoseconds()> clock) {
  auto& keys = held_keys();
  std::lock_guard guard(keys.lock);
  keys.clock = std::move(clock);
}

std::size_t held_key_count() {
  auto& keys = held_keys();
  std::lock_guard guard(keys.lock);
  return keys.pressed.size();
}

}  // namespace libkestrio::server
