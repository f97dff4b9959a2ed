#pragma once
// Keys the remote side holds down, and their release after six minutes or at close.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "macos/coregraphics/events.h"
#include "macos/sim_event.h"

namespace libkestrio::server {

struct RawHeldKey {
  std::uint16_t kind = 0;
  std::uint16_t code = 0;
  auto operator<=>(const RawHeldKey&) const = default;
};

// A raw key, or a key number: up to 9998 a control key, from 9999 the character (number − 9999).
struct HeldKey {
  std::variant<RawHeldKey, std::uint64_t> key;
  auto operator<=>(const HeldKey&) const = default;
};

inline constexpr std::uint64_t kFirstCharacterKeyNumber = 9999;
inline constexpr std::chrono::milliseconds kHeldKeyTimeout{360000};

void record_held_key(const HeldKey& key, bool down);
void release_held_keys(bool at_exit);
// Once per process: releases every held key and waits, at most about a second, until the
// queued key-ups have been sent.
void fix_key_down_timeout_at_exit();
void post_sim_event(const keyloom::macos::SimEvent& event);
// Where raw keys are posted; while the location is unset they are only forgotten.
void set_simulation_settings(std::optional<macos::cg::TapLocation> location,
                             macos::cg::SourceRef source);
// The uptime clock of held keys; tests may replace it.
void set_uptime_clock(std::function<std::chrono::nanoseconds()> clock);
std::size_t held_key_count();

}  // namespace libkestrio::server
