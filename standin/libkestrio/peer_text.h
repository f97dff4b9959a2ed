#pragma once
// What the simulated peer shows of the keys it receives: the last characters typed, drawn as one line of
// light text on a plain dark band of a BGRA picture.
#include <cstdint>
#include <span>
#include <string>

namespace kestrio::standin {

inline constexpr size_t kTypedTextLimit = 32;  // characters kept and shown
inline constexpr int kTypedTextScale = 4;      // pixels per dot of the 5x7 font
inline constexpr int kTypedTextBandHeight = 7 * kTypedTextScale + 2 * kTypedTextScale;

// Appends a typed character (UTF-8) and drops the oldest ones beyond kTypedTextLimit; control
// characters are not text and are left out.
void appendTypedText(std::string& typed, const std::string& character);

// Draws the band with its left edge at left and its top at top, cut to the picture.
void drawTypedText(std::span<uint8_t> bgra, int width, int height, int left, int top, const std::string& typed);

}  // namespace kestrio::standin
