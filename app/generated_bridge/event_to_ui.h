#pragma once
// One item of a session stream: a session event, a frame notice or a texture notice.
#include <cstdint>
#include <string>
#include <variant>

namespace bridge {

class EventToUI {
 public:
  struct Event {
    std::string field0;  // the event as JSON text
    bool operator==(const Event&) const = default;
  };
  struct Rgba {
    int64_t field0;  // display whose new frame is ready
    bool operator==(const Rgba&) const = default;
  };
  struct Texture {
    int64_t field0;  // display
    bool field1;     // GPU texture
    bool operator==(const Texture&) const = default;
  };
  using Variant = std::variant<Event, Rgba, Texture>;

  static EventToUI event(std::string json) { return EventToUI(Event{std::move(json)}); }
  static EventToUI rgba(int64_t display) { return EventToUI(Rgba{display}); }
  static EventToUI texture(int64_t display, bool gpu) { return EventToUI(Texture{display, gpu}); }

  const Variant& value() const { return value_; }
  template <typename T>
  const T* as() const { return std::get_if<T>(&value_); }

  bool operator==(const EventToUI&) const = default;
  std::string toString() const;

 private:
  explicit EventToUI(Variant value) : value_(std::move(value)) {}
  Variant value_;
};

}  // namespace bridge
