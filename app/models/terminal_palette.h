#pragma once
// The terminal's colours as 0xRRGGBB: the default foreground and background, the cursor and the 16-colour
// palette the emulator gives libvterm; the view paints with the same values.
#include <array>
#include <cstdint>

namespace terminal {

inline constexpr uint32_t kForeground = 0xCCCCCC;
inline constexpr uint32_t kBackground = 0x1E1E1E;
inline constexpr uint32_t kCursor = 0xAEAFAD;
inline constexpr int kCursorAlpha = 0xAA;
inline constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0xCD3131, 0x0DBC79, 0xE5E510, 0x2472C8, 0xBC3FBC, 0x11A8CD, 0xE5E5E5,
    0x666666, 0xF14C4C, 0x23D18B, 0xF5F543, 0x3B8EEA, 0xD670D6, 0x29B8DB, 0xFFFFFF};

}  // namespace terminal
