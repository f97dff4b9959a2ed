/*
 * Holds the fixed measures of the terminal view, its font families in order of preference, and the
 * unpacking of palette numbers into colours.
 */
#pragma once
// The terminal view's look: font, colours and background opacity.
#include <QColor>
#include <QStringList>
#include <cstdint>

#include "models/terminal_palette.h"

namespace terminal {

inline constexpr double kFontSize = 13;
// With a font size of 13 a row is 15.6 pixels high, so rows seldom start on a whole pixel.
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

// 0x336699 gives red 0x33, green 0x66 and blue 0x99; higher bits are ignored, so opacity comes
// from alpha alone.
inline QColor rgb(uint32_t value, int alpha = 0xFF) {
  return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, alpha);
}

}  // namespace terminal
