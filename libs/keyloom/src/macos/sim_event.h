#pragma once
// Simulation events: one physical key, mouse button, pointer move or scroll, turned into one
// CoreGraphics event.
#include <cstdint>
#include <optional>
#include <variant>

#include "macos/coregraphics/events.h"

namespace keyloom::macos {

// A physical key by member number 0..146. Member 145 carries a key code, member 146 a raw key.
struct SimKey {
  static constexpr std::uint16_t kKeyCode = 145;
  static constexpr std::uint16_t kRawKey = 146;
  static constexpr std::uint16_t kRawKindKeyCode = 4;

  std::uint16_t member = 0;
  std::uint32_t key_code = 0;   // member 145: its low 16 bits are the code
  std::uint16_t raw_kind = 0;   // member 146
  std::uint16_t raw_code = 0;   // member 146
  bool operator==(const SimKey&) const = default;
};

enum class SimButton : std::uint8_t { Left = 0, Right = 1 };

struct SimKeyDown { SimKey key; };
struct SimKeyUp { SimKey key; };
struct SimButtonDown { std::uint8_t button; };
struct SimButtonUp { std::uint8_t button; };
struct SimMove { double x, y; };
struct SimScroll { std::int64_t horizontal, vertical; };

using SimEvent = std::variant<SimKeyDown, SimKeyUp, SimButtonDown, SimButtonUp, SimMove, SimScroll>;

// The error of a simulation step.
struct SimulateError {
  static constexpr const char* kText = "Could not simulate event";
};

std::optional<std::uint16_t> macos_keycode_for_key(const SimKey& key);
// Takes over `source` and lets it go in every case; none when no event can be made.
::macos::cg::EventRef create_sim_event(const SimEvent& event, ::macos::cg::SourceRef source);
// Clears the modifier bits that must not stick to the key-up of function, help and arrow keys.
void mask_release_flags(::macos::cg::Event& event, std::uint16_t key_code);

}  // namespace keyloom::macos
