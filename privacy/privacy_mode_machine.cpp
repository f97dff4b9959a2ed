/*
 * Darkens the displays by zeroing their gamma tables and drops hardware input through an event tap
 * until privacy mode is turned off. turn_on makes the tap, saves each table under the display's
 * UUID and writes zeros; turn_off puts the tables back. In between, the reconfiguration callback
 * deals with displays that come, go or change mode, and starts a monitor that darkens them again
 * for a while. One lock guards the shared state, and turn_on and turn_off release it before
 * waiting for the main thread, where the queued blocks take the same lock.
 */
#include "privacy/privacy_mode_machine.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "macos/coregraphics/displays.h"
#include "macos/coregraphics/events.h"
#include "macos/dispatch/main_queue.h"
#include "macos/foundation/ns_log.h"

namespace privacy {
namespace {

namespace cg = macos::cg;
using macos::dispatch::main_queue;
using macos::foundation::ns_log;

constexpr std::uint64_t kMonitorPeriodMs = 5000;
// At 200 ms a tick, a 5000 ms period gives about 25 checks after the latest start.
constexpr auto kMonitorTick = std::chrono::milliseconds(200);
// A gamma sample above this counts as lit, which leaves room for small deviations from the zeros
// written.
constexpr float kRestoredGammaThreshold = 0.01f;

struct InputBlockingTap {
  cg::TapRef tap;
  cg::RunLoopSourceRef source;
  explicit operator bool() const { return tap != nullptr; }
};

struct State {
  std::mutex lock;  // the privacy lock
  // Keyed by UUID, not display ID, because the ID is looked up afresh when the table is restored.
  std::map<std::string, std::vector<float>> saved_gamma_tables;
  InputBlockingTap tap;
  bool active = false;
  // Set while a deferred shutdown is queued, so it is queued once; turn_off clears it, and the
  // queued block then does nothing.
  bool shutdown_requested = false;
  std::uint64_t monitor_start_ms = 0;
  // Tells StartBlackoutMonitor that a tick is already scheduled and will schedule its own
  // successors.
  bool monitor_running = false;
};

// Never destroyed: the current privacy-mode implementation turns it off at process exit.
State& state() {
  static State* s = new State;
  return *s;
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(main_queue().absolute_time() * 1000.0);
}

// An empty string means the display has no readable UUID. It is never used as a key, so such a
// display matches no saved table.
std::string GetDisplayUuidString(cg::DisplayId id) { return cg::display_uuid(id).value_or(""); }

// Returning nullptr drops the event and returning it lets it through. Events from the HID system
// state, meaning real keyboards and mice, are dropped; those from other sources pass.
cg::EventRef PrivacyEventTapCallback(const std::weak_ptr<cg::EventTap>& self, cg::EventType type,
                                     cg::EventRef event) {
  // These two types are notices that the system switched the tap off, not input. Without the
  // re-enabling, local input would get through from then on.
  if (type == cg::kTapDisabledByTimeout || type == cg::kTapDisabledByUserInput) {
    ns_log(type == cg::kTapDisabledByTimeout ? "EventTap was disabled by timeout, re-enabling"
                                             : "EventTap was disabled by user input, re-enabling");
    if (auto tap = self.lock()) cg::enable_event_tap(tap, true);
    return event;
  }
  // Has to come before the source test, so that marked events pass whatever source state they
  // carry.
  if (cg::event_integer_field(*event, cg::kFieldSourceUserData) == kInjectedEventMark) return event;
  if (cg::event_integer_field(*event, cg::kFieldSourceStateId) ==
      static_cast<std::int64_t>(cg::SourceState::HidSystem))
    return nullptr;
  return event;
}

// Main thread. Makes a new enabled tap on the main run loop; none when the system refuses one.
InputBlockingTap CreateInputBlockingTap() {
  // The handler is needed to create the tap but also refers to it, so it gets a shared slot that
  // is filled afterwards. The slot holds a weak pointer, as a strong one would make the tap keep
  // itself alive.
  auto self = std::make_shared<std::weak_ptr<cg::EventTap>>();
  cg::TapRef tap = cg::create_event_tap(
      cg::TapLocation::Hid, kBlockedEventMask,
      [self](cg::EventType type, cg::EventRef event) {
        return PrivacyEventTapCallback(*self, type, std::move(event));
      });
  if (!tap) {
    ns_log("MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled.");
    return {};
  }
  *self = tap;
  cg::RunLoopSourceRef source = cg::create_run_loop_source(tap);
  if (!source) {
    ns_log("MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled.");
    return {};
  }
  cg::add_to_main_run_loop(source);
  cg::enable_event_tap(tap, true);
  return {tap, source};
}

// Main thread.
void StopInputBlockingTap(InputBlockingTap& t) {
  // An empty tap is ignored, and a stopped one is emptied below, so a second call has no effect.
  if (!t) return;
  cg::enable_event_tap(t.tap, false);
  cg::remove_from_main_run_loop(t.source);
  t = {};
}

// Tap work belongs to the main thread; callers off it must not hold the privacy lock here.
InputBlockingTap create_tap_on_main() {
  InputBlockingTap made;
  macos::dispatch::sync_on_main([&] { made = CreateInputBlockingTap(); });
  return made;
}

// Takes the tap by value: callers first move it out of the state under the lock, then call this
// with the lock released.
void stop_tap_on_main(InputBlockingTap t) {
  if (t) macos::dispatch::sync_on_main([&] { StopInputBlockingTap(t); });
}

void DisplayReconfigurationCallback(cg::DisplayId id, std::uint32_t flags, void*);

// Privacy lock held. Finds the display now online for each saved UUID and writes its table back. A
// display that is gone is skipped without counting as a failure; only a refused write makes the
// result false, and the rest are still tried.
bool RestoreSavedGamma(State& s) {
  bool ok = true;
  for (const auto& [uuid, samples] : s.saved_gamma_tables) {
    cg::DisplayId found = 0;
    for (cg::DisplayId d : cg::online_displays())
      if (GetDisplayUuidString(d) == uuid) {
        found = d;
        break;
      }
    if (found == 0) {
      ns_log("Display with UUID %s no longer online, skipping gamma restore", uuid.c_str());
      continue;
    }
    // The three channels lie one after another: 768 samples give n = 256, with red at 0, green at
    // 256 and blue at 512.
    std::uint32_t n = static_cast<std::uint32_t>(samples.size() / 3);
    if (n == 0) continue;
    cg::Error result = cg::set_transfer_table(found, n, samples.data(), samples.data() + n,
                                              samples.data() + 2 * n);
    if (result != cg::kErrorSuccess) {
      ns_log("Failed to restore gamma for display (ID: %u, UUID: %s, error: %d)", found,
             uuid.c_str(), result);
      ok = false;
    }
  }
  return ok;
}

// Reads the display's current tables into `saved` (n red, n green, n blue); false on error.
bool read_gamma(cg::DisplayId id, std::uint32_t capacity, std::vector<float>& saved) {
  std::vector<float> red(capacity), green(capacity), blue(capacity);
  std::uint32_t n = 0;
  if (cg::get_transfer_table(id, capacity, red.data(), green.data(), blue.data(), &n) !=
      cg::kErrorSuccess)
    return false;
  // The display may fill fewer entries than its capacity, so only the first n of each channel are
  // kept; the division by three in RestoreSavedGamma relies on equal lengths.
  saved.assign(red.begin(), red.begin() + n);
  saved.insert(saved.end(), green.begin(), green.begin() + n);
  saved.insert(saved.end(), blue.begin(), blue.begin() + n);
  return true;
}

// Writes zeros without saving what was there, so handle_added_display reads the table before
// calling this.
bool ApplyBlackoutToDisplay(cg::DisplayId id) {
  std::uint32_t capacity = cg::gamma_table_capacity(id);
  if (capacity == 0) {
    ns_log("ApplyBlackoutToDisplay: Display %u has zero gamma table capacity, blackout not supported",
           id);
    return false;
  }
  std::vector<float> zeros(capacity, 0.0f);
  cg::Error result = cg::set_transfer_table(id, capacity, zeros.data(), zeros.data(), zeros.data());
  if (result != cg::kErrorSuccess) {
    ns_log("ApplyBlackoutToDisplay: Failed to set gamma for display %u (error %d)", id, result);
    return false;
  }
  return true;
}

void BlackoutMonitorTick();

// Privacy lock held.
void StartBlackoutMonitor(State& s, const char* reason) {
  // Updated even when the monitor is already running, which moves its deadline: started at 0 and
  // again at 3000 ms, it runs until about 8000 ms.
  s.monitor_start_ms = now_ms();
  ns_log("Starting blackout monitor: %s", reason);
  if (s.monitor_running) return;
  s.monitor_running = true;
  main_queue().after(kMonitorTick, BlackoutMonitorTick);
}

// True as soon as one sample in any channel is above the threshold. A table that cannot be read,
// or is empty, counts as not restored, so the monitor does not act on it.
bool gamma_restored_by_system(cg::DisplayId id) {
  std::uint32_t capacity = cg::gamma_table_capacity(id);
  if (capacity == 0) return false;
  std::vector<float> red(capacity), green(capacity), blue(capacity);
  std::uint32_t n = 0;
  if (cg::get_transfer_table(id, capacity, red.data(), green.data(), blue.data(), &n) !=
          cg::kErrorSuccess ||
      n == 0)
    return false;
  for (std::uint32_t i = 0; i < n; ++i)
    if (red[i] > kRestoredGammaThreshold || green[i] > kRestoredGammaThreshold ||
        blue[i] > kRestoredGammaThreshold)
      return true;
  return false;
}

void BlackoutMonitorTick() {
  State& s = state();
  std::lock_guard lock(s.lock);
  // Privacy mode can be turned off between two ticks; the chain then ends here without touching
  // the displays.
  if (!s.active) {
    s.monitor_running = false;
    return;
  }
  std::uint64_t now = now_ms();
  std::uint64_t deadline = s.monitor_start_ms + kMonitorPeriodMs;
  for (cg::DisplayId id : cg::online_displays()) {
    if (!gamma_restored_by_system(id)) continue;
    ns_log("Gamma was restored by system, reapplying blackout");
    // One lit display is enough to darken all of them again, so the outer loop can stop after
    // this.
    for (cg::DisplayId d : cg::online_displays()) ApplyBlackoutToDisplay(d);
    break;
  }
  // Each tick schedules the next one until the deadline, which is worked out anew from
  // monitor_start_ms each time and so follows later restarts.
  if (deadline > now) {
    main_queue().after(kMonitorTick, BlackoutMonitorTick);
  } else {
    ns_log("Blackout monitoring period ended");
    s.monitor_running = false;
  }
}

void ExecuteDeferredPrivacyShutdown() {
  State& s = state();
  std::lock_guard lock(s.lock);
  // Checked again because turn_off may have run since the request was queued.
  if (s.shutdown_requested && s.active) {
    ns_log("Executing deferred privacy mode shutdown");
    cg::remove_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
    // Already on the main thread, so the tap is stopped directly, with the lock held and no wait
    // for another thread.
    StopInputBlockingTap(s.tap);  // runs on the main queue
    RestoreSavedGamma(s);
    // Puts the system's own colour settings back on the displays, whether or not their saved
    // tables could be written.
    cg::restore_colorsync_settings();
    s.saved_gamma_tables.clear();
    s.active = false;
    s.monitor_start_ms = 0;
    s.monitor_running = false;
  }
  s.shutdown_requested = false;
}

// Privacy lock held.
void RequestPrivacyModeShutdown(State& s, const char* reason) {
  if (s.shutdown_requested) return;
  s.shutdown_requested = true;
  ns_log("Privacy mode shutdown requested: %s", reason);
  // Queued rather than run here, because the caller holds the lock that the shutdown takes; async
  // returns without waiting.
  main_queue().async(ExecuteDeferredPrivacyShutdown);
}

// Privacy lock held. Saves and darkens a display that appeared while privacy mode is on.
void handle_added_display(State& s, cg::DisplayId id) {
  ns_log("Display %u added during privacy mode, applying blackout", id);
  std::string uuid = GetDisplayUuidString(id);
  if (uuid.empty()) {
    ns_log("Failed to get UUID for newly added display %u, exiting privacy mode", id);
    RequestPrivacyModeShutdown(s, "Failed to get UUID for newly added display");
    return;
  }
  // A display that was unplugged and comes back keeps its first saved table; reading again could
  // store the blacked-out one as the original.
  if (!s.saved_gamma_tables.contains(uuid)) {
    std::uint32_t capacity = cg::gamma_table_capacity(id);
    if (capacity == 0) {
      ns_log("DisplayReconfigurationCallback: Display %u (UUID: %s) has zero gamma table capacity, "
             "exiting privacy mode",
             id, uuid.c_str());
      RequestPrivacyModeShutdown(s, "Newly added display has zero gamma table capacity");
      return;
    }
    std::vector<float> saved;
    if (!read_gamma(id, capacity, saved)) {
      ns_log("DisplayReconfigurationCallback: Failed to get gamma table for display %u (UUID: %s), "
             "exiting privacy mode",
             id, uuid.c_str());
      RequestPrivacyModeShutdown(s, "Failed to get gamma table for newly added display");
      return;
    }
    s.saved_gamma_tables.emplace(uuid, std::move(saved));
  }
  // A display that cannot be darkened ends privacy mode for all of them, rather than leaving one
  // lit.
  if (!ApplyBlackoutToDisplay(id)) {
    ns_log("DisplayReconfigurationCallback: Failed to blackout display %u (UUID: %s), exiting "
           "privacy mode",
           id, uuid.c_str());
    RequestPrivacyModeShutdown(s, "Failed to blackout newly added display");
    return;
  }
  StartBlackoutMonitor(s, "after new display added");
}

void DisplayReconfigurationCallback(cg::DisplayId id, std::uint32_t flags, void*) {
  // This flag announces a change that has not happened yet; the call that follows it carries the
  // outcome.
  if (flags & cg::kBeginConfigurationFlag) return;
  State& s = state();
  std::lock_guard lock(s.lock);
  if (!s.active) return;
  if (flags & cg::kAddFlag) {
    handle_added_display(s, id);
  } else if (flags & cg::kRemoveFlag) {
    ns_log("Display %u removed during privacy mode", id);
    StartBlackoutMonitor(s, "after display removal");
  } else if (flags & cg::kSetModeFlag) {
    ns_log("Display %u mode changed during privacy mode, reapplying blackout", id);
    // Nothing is darkened here: the next tick does so if it finds a display lit.
    StartBlackoutMonitor(s, "after display mode change");
  }
}

// Privacy lock held. Undoes a turn-on that did not complete; answers the tap to stop.
InputBlockingTap undo_turn_on(State& s, bool log_fallback) {
  // Handles the state under the lock but only returns the tap, because stopping it means waiting
  // for the main thread, which the caller does after unlocking.
  cg::remove_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
  InputBlockingTap tap = std::exchange(s.tap, {});
  if (!RestoreSavedGamma(s)) {
    if (log_fallback)
      ns_log("Some displays failed to restore gamma during cleanup, using "
             "CGDisplayRestoreColorSyncSettings as fallback");
    // Needed only when a saved table could not be written back, unlike in turn_off, which does
    // this every time.
    cg::restore_colorsync_settings();
  }
  s.saved_gamma_tables.clear();
  return tap;
}

// Takes the lock twice: once for a quick check, then again after the tap is made without it. True
// means privacy mode is on, including when it was on already; after false, the tap is stopped and
// the saved tables have been put back where possible.
bool turn_on() {
  State& s = state();
  {
    std::lock_guard lock(s.lock);
    if (s.active) return true;
  }
  // Made with the lock released: this waits for the main thread, which could itself be waiting for
  // the lock in a monitor tick, and neither would go on.
  InputBlockingTap tap = create_tap_on_main();
  if (!tap) return false;

  std::unique_lock lock(s.lock);
  if (s.active) {  // turned on by another caller meanwhile
    lock.unlock();
    stop_tap_on_main(std::move(tap));
    return true;
  }
  s.tap = std::move(tap);
  // Registered before the displays are listed, so one that appears after the listing is still
  // reported; the callback takes the lock and acts once active is set.
  cg::register_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
  std::vector<cg::DisplayId> displays = cg::online_displays();
  if (displays.empty()) {
    // With no display online there is nothing to darken, but the tap is in place and the callback
    // handles displays added later.
    s.active = true;
    return true;
  }
  std::uint32_t attempted = 0, succeeded = 0;
  for (cg::DisplayId id : displays) {
    std::string uuid = GetDisplayUuidString(id);
    // Without a UUID there is no key to save the table under, so the whole turn-on is undone,
    // including displays already darkened.
    if (uuid.empty()) {
      ns_log("MacSetPrivacyMode: Failed to get UUID for display %u, privacy mode requires all "
             "displays",
             id);
      InputBlockingTap to_stop = undo_turn_on(s, false);
      lock.unlock();
      stop_tap_on_main(std::move(to_stop));
      return false;
    }
    if (!s.saved_gamma_tables.contains(uuid)) {
      std::uint32_t capacity = cg::gamma_table_capacity(id);
      std::vector<float> saved;
      if (capacity == 0)
        ns_log("MacSetPrivacyMode: Display %u (UUID: %s) has zero gamma table capacity, not "
               "supported",
               id, uuid.c_str());
      else if (!read_gamma(id, capacity, saved))
        ns_log("MacSetPrivacyMode: Failed to get gamma table for display %u (UUID: %s)", id,
               uuid.c_str());
      else
        s.saved_gamma_tables.emplace(uuid, std::move(saved));
    }
    if (!s.saved_gamma_tables.contains(uuid)) continue;  // stays lit, not counted
    std::uint32_t capacity = cg::gamma_table_capacity(id);
    if (capacity == 0) {
      ns_log("MacSetPrivacyMode: Display %u (UUID: %s) has zero gamma table capacity for blackout",
             id, uuid.c_str());
      continue;
    }
    std::vector<float> zeros(capacity, 0.0f);
    ++attempted;
    cg::Error result =
        cg::set_transfer_table(id, capacity, zeros.data(), zeros.data(), zeros.data());
    if (result == cg::kErrorSuccess)
      ++succeeded;
    else
      ns_log("MacSetPrivacyMode: Failed to blackout display (ID: %u, UUID: %s, error: %d)", id,
             uuid.c_str(), result);
  }
  // Displays skipped above do not count. With three displays and one unreadable table, 2 of 2
  // darkened turns the mode on, while 1 of 2 undoes everything; attempted == 0 also turns it on.
  if (attempted == 0 || succeeded >= attempted) {
    s.active = true;
    return true;
  }
  ns_log("MacSetPrivacyMode: Failed to blackout all displays (%u/%u succeeded)", succeeded,
         attempted);
  InputBlockingTap to_stop = undo_turn_on(s, true);
  lock.unlock();
  stop_tap_on_main(std::move(to_stop));
  return false;
}

// True when the mode was off already. False means a saved table could not be written back, but the
// mode is off all the same and the tables are gone, so a second call does not try again.
bool turn_off() {
  State& s = state();
  std::unique_lock lock(s.lock);
  if (!s.active) return true;
  cg::remove_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
  InputBlockingTap tap = std::exchange(s.tap, {});
  bool ok = RestoreSavedGamma(s);
  cg::restore_colorsync_settings();
  s.saved_gamma_tables.clear();
  s.active = false;
  // Makes a shutdown block that is still queued find nothing to do.
  s.shutdown_requested = false;
  s.monitor_start_ms = 0;
  s.monitor_running = false;
  // Released before the tap is stopped, since that waits for the main thread, where a tick or the
  // deferred shutdown may be waiting for this lock.
  lock.unlock();
  stop_tap_on_main(std::move(tap));
  return ok;
}

}  // namespace

bool MacSetPrivacyMode(bool on) { return on ? turn_on() : turn_off(); }

}  // namespace privacy
