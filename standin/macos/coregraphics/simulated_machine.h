#pragma once
// The Linux side of the CoreGraphics stand-in: one simulated machine that holds the displays,
// the taps and everything posted, so the running service is observable and tests can steer it.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/coregraphics/displays.h"
#include "macos/coregraphics/events.h"

namespace macos::cg {

struct SimulatedDisplay {
  DisplayId id = 0;
  std::optional<std::string> uuid;
  std::uint32_t capacity = 256;
  // Current transfer tables, `capacity` samples each.
  std::vector<float> red, green, blue;
  Error read_error = kErrorSuccess;   // answer of get_transfer_table when not 0
  Error write_error = kErrorSuccess;  // answer of set_transfer_table when not 0
  std::uint32_t reported_samples = 0; // samples a read reports; 0 means `capacity`
};

// A display with an identity ramp of `capacity` samples.
SimulatedDisplay make_display(DisplayId id, std::string uuid, std::uint32_t capacity = 256);

struct PostedEvent {
  TapLocation location;
  Event event;
};

class SimulatedMachine {
 public:
  static SimulatedMachine& instance();

  // Back to one online display with an identity ramp, no taps, nothing posted.
  void reset();

  void set_displays(std::vector<SimulatedDisplay> displays);
  void add_display(SimulatedDisplay display);
  void remove_display(DisplayId id);
  // Runs `change` on the display under the machine's lock; false when it is not online.
  template <class F>
  bool with_display(DisplayId id, F change) {
    std::lock_guard lock(mutex_);
    for (auto& d : displays_)
      if (d.id == id) {
        change(d);
        return true;
      }
    return false;
  }
  std::optional<SimulatedDisplay> display(DisplayId id) const;
  int colorsync_restores() const;
  std::size_t reconfiguration_callback_count() const;
  // Tells every registered reconfiguration callback about a change, as the system does.
  void announce_reconfiguration(DisplayId id, std::uint32_t flags);

  void set_pointer(Point location);
  void refuse_event_sources(bool refuse);
  void refuse_event_taps(bool refuse);
  std::vector<PostedEvent> posted_events() const;
  void clear_posted_events();
  // A local hardware event as it would arrive: through every enabled tap on the main run loop.
  // Answers the event as passed on, or none when a tap dropped it.
  EventRef deliver_local_event(EventRef event);
  std::size_t active_tap_count() const;
  // The system disables every tap and tells each one with a notice of `reason`
  // (kTapDisabledByTimeout or kTapDisabledByUserInput); answers how many passed the notice on.
  std::size_t disable_taps(EventType reason);

  // Entry points of the stand-in's functions.
  std::vector<DisplayId> online_displays() const;
  std::optional<std::string> display_uuid(DisplayId id) const;
  std::uint32_t gamma_table_capacity(DisplayId id) const;
  Error get_transfer_table(DisplayId id, std::uint32_t capacity, float* red, float* green,
                           float* blue, std::uint32_t* sample_count) const;
  Error set_transfer_table(DisplayId id, std::uint32_t samples, const float* red,
                           const float* green, const float* blue);
  void restore_colorsync_settings();
  Error register_reconfiguration_callback(ReconfigurationCallback callback, void* user_info);
  Error remove_reconfiguration_callback(ReconfigurationCallback callback, void* user_info);
  bool event_sources_refused() const;
  Point pointer() const;
  void post(TapLocation location, const Event& event);
  TapRef create_tap(std::uint64_t mask, TapCallback callback);
  void add_source(const RunLoopSourceRef& source);
  void remove_source(const RunLoopSourceRef& source);

 private:
  SimulatedMachine();
  EventRef run_taps(EventRef event);

  struct Registration {
    ReconfigurationCallback callback;
    void* user_info;
  };
  mutable std::mutex mutex_;
  std::vector<SimulatedDisplay> displays_;
  std::vector<Registration> callbacks_;
  int colorsync_restores_ = 0;
  Point pointer_;
  bool refuse_sources_ = false;
  bool refuse_taps_ = false;
  std::vector<PostedEvent> posted_;
  std::vector<RunLoopSourceRef> run_loop_sources_;
};

}  // namespace macos::cg
