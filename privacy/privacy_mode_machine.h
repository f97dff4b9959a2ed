#pragma once
// The machine side of privacy mode: every online display darkened and local keyboard and mouse
// input blocked, while the program's own injected input still passes.
#include <cstdint>

namespace privacy {

// Source user data that marks events injected by this program.
inline constexpr std::int64_t kInjectedEventMark = 100;
// Event types the input-blocking tap sees: mouse buttons, moves, drags, keys and scrolling.
inline constexpr std::uint64_t kBlockedEventMask = 0x0E400CFE;

// Turns privacy mode on or off; true on success. Safe to call from any thread.
bool MacSetPrivacyMode(bool on);

}  // namespace privacy
