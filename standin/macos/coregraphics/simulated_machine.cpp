/*
 * Simulates displays, gamma tables, event posting and event taps in one process-wide machine, with
 * free functions that forward to it. One mutex guards the machine's state, and user callbacks run
 * on copied lists after it is released, so they may call back in. A tap sees events only once it
 * is enabled and its run-loop source has been added. An event posted at the Hid location goes
 * through the taps, may be changed or dropped there, and is then recorded; other locations are
 * recorded directly.
 */
#include "macos/coregraphics/simulated_machine.h"

#include <algorithm>
#include <atomic>

namespace macos::cg {

// The enabled flag is atomic because enable_event_tap and disable_taps change it without the
// machine's mutex. A new tap starts disabled.
struct EventTap {
  std::uint64_t mask = 0;
  TapCallback callback;
  std::atomic<bool> enabled = false;
};

// The source shares ownership of its tap, so the tap lives at least as long as the source does.
struct RunLoopSource {
  TapRef tap;
};

// Fills all three channels with the same linear ramp: a capacity of 5 gives 0, 0.25, 0.5, 0.75 and
// 1.
SimulatedDisplay make_display(DisplayId id, std::string uuid, std::uint32_t capacity) {
  SimulatedDisplay d;
  d.id = id;
  d.uuid = std::move(uuid);
  d.capacity = capacity;
  for (std::uint32_t i = 0; i < capacity; ++i) {
    // A single sample would divide by zero, so it is set to 1 instead.
    float v = capacity > 1 ? static_cast<float>(i) / static_cast<float>(capacity - 1) : 1.0f;
    d.red.push_back(v);
    d.green.push_back(v);
    d.blue.push_back(v);
  }
  return d;
}

// Never destroyed, so that work done at process exit still finds the machine.
SimulatedMachine& SimulatedMachine::instance() {
  static SimulatedMachine* machine = new SimulatedMachine;
  return *machine;
}

SimulatedMachine::SimulatedMachine() { reset(); }

// Dropping the run-loop sources cuts taps off from events but leaves their enabled flags as they
// were, so a tap that is still held works again once its source is added back.
void SimulatedMachine::reset() {
  std::lock_guard lock(mutex_);
  displays_ = {make_display(1, "3C0B9C56-0A77-4E51-9E8C-6B4F8B0E2A11")};
  callbacks_.clear();
  colorsync_restores_ = 0;
  pointer_ = {};
  refuse_sources_ = false;
  refuse_taps_ = false;
  posted_.clear();
  run_loop_sources_.clear();
}

void SimulatedMachine::set_displays(std::vector<SimulatedDisplay> displays) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

// Ids are not checked for duplicates: lookups and table writes use the first match, while
// remove_display erases every match.
void SimulatedMachine::add_display(SimulatedDisplay display) {
  std::lock_guard lock(mutex_);
  displays_.push_back(std::move(display));
}

void SimulatedMachine::remove_display(DisplayId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(displays_, [id](const SimulatedDisplay& d) { return d.id == id; });
}

// Answers a copy, so the getters below can read it after the lock is released.
std::optional<SimulatedDisplay> SimulatedMachine::display(DisplayId id) const {
  std::lock_guard lock(mutex_);
  for (const auto& d : displays_)
    if (d.id == id) return d;
  return std::nullopt;
}

int SimulatedMachine::colorsync_restores() const {
  std::lock_guard lock(mutex_);
  return colorsync_restores_;
}

std::size_t SimulatedMachine::reconfiguration_callback_count() const {
  std::lock_guard lock(mutex_);
  return callbacks_.size();
}

// Calls a snapshot of the registrations with the mutex free, since it is not recursive and a
// callback may register, remove or query. One removed during the round is therefore still called
// in that round.
void SimulatedMachine::announce_reconfiguration(DisplayId id, std::uint32_t flags) {
  std::vector<Registration> callbacks;
  {
    std::lock_guard lock(mutex_);
    callbacks = callbacks_;
  }
  for (const auto& r : callbacks) r.callback(id, flags, r.user_info);
}

void SimulatedMachine::set_pointer(Point location) {
  std::lock_guard lock(mutex_);
  pointer_ = location;
}

void SimulatedMachine::refuse_event_sources(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_sources_ = refuse;
}

void SimulatedMachine::refuse_event_taps(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_taps_ = refuse;
}

std::vector<PostedEvent> SimulatedMachine::posted_events() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

void SimulatedMachine::clear_posted_events() {
  std::lock_guard lock(mutex_);
  posted_.clear();
}

// Chooses the taps under the lock, then chains them in the order their sources were added, each
// getting what the one before answered. The enabled flag is read only while choosing, so a tap
// disabled by an earlier callback still sees this event.
EventRef SimulatedMachine::run_taps(EventRef event) {
  std::vector<TapRef> taps;
  {
    std::lock_guard lock(mutex_);
    // Bit n of the mask stands for type n, so a key-down event, type 10, needs 0x400. The shift is
    // defined only for types below 64.
    for (const auto& s : run_loop_sources_)
      if (s->tap->enabled && (s->tap->mask >> event->type & 1)) taps.push_back(s->tap);
  }
  for (const auto& tap : taps) {
    if (!event) break;
    // The type is read first because the call moves the event away, and argument evaluation order
    // is not fixed.
    EventType type = event->type;
    event = tap->callback(type, std::move(event));
  }
  return event;
}

// Takes the same path through the taps as a Hid post, but records nothing and leaves the pointer
// alone.
EventRef SimulatedMachine::deliver_local_event(EventRef event) { return run_taps(std::move(event)); }

// Counts sources rather than distinct taps, so a tap attached through two sources counts twice
// while enabled.
std::size_t SimulatedMachine::active_tap_count() const {
  std::lock_guard lock(mutex_);
  return std::count_if(run_loop_sources_.begin(), run_loop_sources_.end(),
                       [](const RunLoopSourceRef& s) { return s->tap->enabled.load(); });
}

// Notifies every attached tap, whatever its mask and even if it was already disabled. The result
// counts the callbacks that answered an event instead of none.
std::size_t SimulatedMachine::disable_taps(EventType reason) {
  std::vector<TapRef> taps;
  {
    std::lock_guard lock(mutex_);
    for (const auto& s : run_loop_sources_) taps.push_back(s->tap);
  }
  std::size_t passed = 0;
  for (const auto& tap : taps) {
    // The flag is cleared before the callback runs, so a callback that enables its tap again
    // leaves it enabled.
    tap->enabled = false;
    auto notice = std::make_unique<Event>();
    notice->type = reason;
    if (tap->callback(reason, std::move(notice))) ++passed;
  }
  return passed;
}

std::vector<DisplayId> SimulatedMachine::online_displays() const {
  std::lock_guard lock(mutex_);
  std::vector<DisplayId> ids;
  for (const auto& d : displays_) ids.push_back(d.id);
  return ids;
}

// None means either an unknown display or a known one without a UUID.
std::optional<std::string> SimulatedMachine::display_uuid(DisplayId id) const {
  auto d = display(id);
  return d ? d->uuid : std::nullopt;
}

std::uint32_t SimulatedMachine::gamma_table_capacity(DisplayId id) const {
  auto d = display(id);
  return d ? d->capacity : 0;
}

Error SimulatedMachine::get_transfer_table(DisplayId id, std::uint32_t capacity, float* red,
                                           float* green, float* blue,
                                           std::uint32_t* sample_count) const {
  auto d = display(id);
  // On either error the buffers and the sample count stay untouched, so the caller must check the
  // result first.
  if (!d) return kErrorIllegalArgument;
  if (d->read_error != kErrorSuccess) return d->read_error;
  std::uint32_t n = std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(d->red.size()));
  // A nonzero reported_samples lowers the count further: a capacity of 256 with 256 stored and 100
  // reported fills 100. Zero sets no limit.
  if (d->reported_samples != 0) n = std::min(n, d->reported_samples);
  std::copy_n(d->red.begin(), n, red);
  std::copy_n(d->green.begin(), n, green);
  std::copy_n(d->blue.begin(), n, blue);
  *sample_count = n;
  return kErrorSuccess;
}

// The stored table takes the length of the input, not the display's capacity, so writing 16
// samples makes later reads fill at most 16.
Error SimulatedMachine::set_transfer_table(DisplayId id, std::uint32_t samples, const float* red,
                                           const float* green, const float* blue) {
  std::lock_guard lock(mutex_);
  for (auto& d : displays_) {
    if (d.id != id) continue;
    if (d.write_error != kErrorSuccess) return d.write_error;
    d.red.assign(red, red + samples);
    d.green.assign(green, green + samples);
    d.blue.assign(blue, blue + samples);
    return kErrorSuccess;
  }
  return kErrorIllegalArgument;
}

void SimulatedMachine::restore_colorsync_settings() {
  std::lock_guard lock(mutex_);
  ++colorsync_restores_;
  for (auto& d : displays_) {
    // Rebuilding at full capacity also undoes a table of another length. Only the curves are
    // copied back, so the display keeps its UUID and error settings.
    auto ramp = make_display(d.id, "", d.capacity);
    d.red = ramp.red;
    d.green = ramp.green;
    d.blue = ramp.blue;
  }
}

// The same pair may be registered more than once. It is then called once per registration, and
// each removal takes away one.
Error SimulatedMachine::register_reconfiguration_callback(ReconfigurationCallback callback,
                                                          void* user_info) {
  std::lock_guard lock(mutex_);
  callbacks_.push_back({callback, user_info});
  return kErrorSuccess;
}

Error SimulatedMachine::remove_reconfiguration_callback(ReconfigurationCallback callback,
                                                        void* user_info) {
  std::lock_guard lock(mutex_);
  // Both the function and its user_info must match, so one function can serve several owners.
  auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [&](const Registration& r) {
    return r.callback == callback && r.user_info == user_info;
  });
  if (it == callbacks_.end()) return kErrorIllegalArgument;
  callbacks_.erase(it);
  return kErrorSuccess;
}

bool SimulatedMachine::event_sources_refused() const {
  std::lock_guard lock(mutex_);
  return refuse_sources_;
}

Point SimulatedMachine::pointer() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

// Works on a copy, so taps can change the event without touching the caller's. The taps run before
// the lock is taken because run_taps locks the same mutex.
void SimulatedMachine::post(TapLocation location, const Event& event) {
  EventRef passed = std::make_unique<Event>(event);
  if (location == TapLocation::Hid) passed = run_taps(std::move(passed));
  // A dropped event is neither recorded nor allowed to move the pointer.
  if (!passed) return;
  std::lock_guard lock(mutex_);
  // Uses the location as the taps left it. Only plain moves change the pointer; clicks do not.
  if (passed->type == kMouseMoved) pointer_ = passed->location;
  posted_.push_back({location, *passed});
}

// A refused tap is null, and the tap functions below accept null, so a caller may check once at
// the end.
TapRef SimulatedMachine::create_tap(std::uint64_t mask, TapCallback callback) {
  std::lock_guard lock(mutex_);
  if (refuse_taps_) return nullptr;
  auto tap = std::make_shared<EventTap>();
  tap->mask = mask;
  tap->callback = std::move(callback);
  return tap;
}

void SimulatedMachine::add_source(const RunLoopSourceRef& source) {
  std::lock_guard lock(mutex_);
  run_loop_sources_.push_back(source);
}

// Erases every entry of this source, so one removal undoes repeated adds.
void SimulatedMachine::remove_source(const RunLoopSourceRef& source) {
  std::lock_guard lock(mutex_);
  std::erase(run_loop_sources_, source);
}

// The stand-in's functions.

std::vector<DisplayId> online_displays() { return SimulatedMachine::instance().online_displays(); }

std::optional<std::string> display_uuid(DisplayId display) {
  return SimulatedMachine::instance().display_uuid(display);
}

std::uint32_t gamma_table_capacity(DisplayId display) {
  return SimulatedMachine::instance().gamma_table_capacity(display);
}

Error get_transfer_table(DisplayId display, std::uint32_t capacity, float* red, float* green,
                         float* blue, std::uint32_t* sample_count) {
  return SimulatedMachine::instance().get_transfer_table(display, capacity, red, green, blue,
                                                         sample_count);
}

Error set_transfer_table(DisplayId display, std::uint32_t samples, const float* red,
                         const float* green, const float* blue) {
  return SimulatedMachine::instance().set_transfer_table(display, samples, red, green, blue);
}

void restore_colorsync_settings() { SimulatedMachine::instance().restore_colorsync_settings(); }

Error register_reconfiguration_callback(ReconfigurationCallback callback, void* user_info) {
  return SimulatedMachine::instance().register_reconfiguration_callback(callback, user_info);
}

Error remove_reconfiguration_callback(ReconfigurationCallback callback, void* user_info) {
  return SimulatedMachine::instance().remove_reconfiguration_callback(callback, user_info);
}

SourceRef create_event_source(SourceState state) {
  if (SimulatedMachine::instance().event_sources_refused()) return nullptr;
  return std::make_shared<EventSource>(EventSource{state, 0});
}

// Common start of all created events: the current pointer location plus the source's flags and
// state. Without a source the state field stays unset and reads as 0, the same value as
// CombinedSession.
static EventRef new_event(const EventSource* source, EventType type) {
  auto event = std::make_unique<Event>();
  event->type = type;
  event->location = SimulatedMachine::instance().pointer();
  if (source) {
    event->flags = source->flags;
    event->fields[kFieldSourceStateId] = static_cast<std::int64_t>(source->state);
  }
  return event;
}

EventRef create_event(const EventSource* source) { return new_event(source, 0); }

EventRef create_keyboard_event(const EventSource* source, std::uint16_t key_code, bool key_down) {
  auto event = new_event(source, key_down ? kKeyDown : kKeyUp);
  event->key_code = key_code;
  return event;
}

EventRef create_mouse_event(const EventSource* source, EventType type, Point location,
                            std::uint32_t button) {
  auto event = new_event(source, type);
  // Replaces the pointer location that new_event filled in.
  event->location = location;
  event->mouse_button = button;
  return event;
}

EventRef create_scroll_wheel_event(const EventSource* source, ScrollUnit unit,
                                   std::uint32_t wheel_count, std::int32_t wheel1,
                                   std::int32_t wheel2, std::int32_t wheel3) {
  auto event = new_event(source, kScrollWheel);
  event->scroll_unit = unit;
  // The count is only stored; all three wheel values are kept whatever it says.
  event->wheel_count = wheel_count;
  event->wheels[0] = wheel1;
  event->wheels[1] = wheel2;
  event->wheels[2] = wheel3;
  return event;
}

// An absent field reads as 0, so it cannot be told from one set to 0.
std::int64_t event_integer_field(const Event& event, std::uint32_t field) {
  auto it = event.fields.find(field);
  return it == event.fields.end() ? 0 : it->second;
}

void set_event_integer_field(Event& event, std::uint32_t field, std::int64_t value) {
  event.fields[field] = value;
}

void set_event_flags(Event& event, std::uint64_t flags) { event.flags = flags; }

void post_event(TapLocation location, const Event& event) {
  SimulatedMachine::instance().post(location, event);
}

// The location is ignored, so taps differ only in their mask and the order of their sources.
TapRef create_event_tap(TapLocation, std::uint64_t event_mask, TapCallback callback) {
  return SimulatedMachine::instance().create_tap(event_mask, std::move(callback));
}

void enable_event_tap(const TapRef& tap, bool enabled) {
  if (tap) tap->enabled = enabled;
}

RunLoopSourceRef create_run_loop_source(const TapRef& tap) {
  if (!tap) return nullptr;
  return std::make_shared<RunLoopSource>(RunLoopSource{tap});
}

void add_to_main_run_loop(const RunLoopSourceRef& source) {
  if (source) SimulatedMachine::instance().add_source(source);
}

void remove_from_main_run_loop(const RunLoopSourceRef& source) {
  if (source) SimulatedMachine::instance().remove_source(source);
}

}  // namespace macos::cg
