#pragma once
// The input-simulation injector: turns keys into macOS virtual key codes with the current
// keyboard layout and posts keyboard events at the HID level, marked as injected.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "macos/carbon/keyboard_layout.h"
#include "macos/coregraphics/events.h"

namespace keyloom {

using KeyCode = std::uint16_t;
inline constexpr KeyCode kNoKeyCode = 0xFFFF;
using LayoutMap = std::map<char32_t, KeyCode>;

struct Injector {
  ::macos::cg::SourceRef event_source;            // none when creation failed
  std::map<std::string, LayoutMap> layout_cache;  // by input-source id
  std::uint64_t modifier_flags = 0;
  bool leave_flags = false;
  std::uint32_t double_click_interval_ms = 500;
  std::optional<std::uint64_t> last_event_time;
  std::uint64_t event_count = 1;
};

// The injector the service uses, with the lock that guards it and its layout cache.
struct SharedInjector {
  std::mutex lock;
  Injector injector;
};
SharedInjector& shared_injector();

Injector new_injector();
KeyCode keyboard_layout_map(Injector& injector, char32_t character);
LayoutMap build_layout_map(const ::macos::carbon::KeyLayout& layout, const std::string& source_id);
void post_keyboard_event(std::uint64_t flags, bool leave_flags, ::macos::cg::EventRef event,
                         KeyCode key_code);

}  // namespace keyloom
