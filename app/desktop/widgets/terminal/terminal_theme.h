#pragma once
// The terminal view's look: font, colours and background opacity.
#include <QColor>
#include <QStringList>
#include <array>
#include <cstdint>

namespace terminal {

inline constexpr double kFontSize = 13;
inline constexpr double kLineHeight = 1.2;  // a factor of the font size
inline constexpr double kBackgroundOpacity = 0.7;
inline constexpr int kHorizontalPadding = 5;
inline constexpr int kVerticalPadding = 2;

inline const QStringList& fontFamilies() {
  static const QStringList families = {
      "monospace",           "Menlo",                 "Monaco",                "Consolas",
      "Liberation Mono",     "Courier New",           "Noto Sans Mono CJK SC", "Noto Sans Mono CJK TC",
      "Noto Sans Mono CJK KR", "Noto Sans Mono CJK JP", "Noto Sans Mono CJK HK", "Noto Color Emoji",
      "Noto Sans Symbols",   "monospace",             "sans-serif"};
  return families;
}

inline constexpr uint32_t kForeground = 0xCCCCCC;
inline constexpr uint32_t kBackground = 0x1E1E1E;
inline constexpr uint32_t kCursor = 0xAEAFAD;
inline constexpr int kCursorAlpha = 0xAA;
inline constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0xCD3131, 0x0DBC79, 0xE5E510, 0x2472C8, 0xBC3FBC, 0x11A8CD, 0xE5E5E5,
    0x666666, 0xF14C4C, 0x23D18B, 0xF5F543, 0x3B8EEA, 0xD670D6, 0x29B8DB, 0xFFFFFF};

inline QColor rgb(uint32_t value, int alpha = 0xFF) {
  return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, alpha);
}

}  // namespace terminal
