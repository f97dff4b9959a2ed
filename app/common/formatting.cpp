/*
 * Stateless helpers that turn numbers and durations into text, tidy short texts, and derive ARGB
 * colours from names. The colour functions work on UTF-16 units, so the same text gives the same
 * colour on each call; str2color() mixes a hash freely, while str2color2() picks from a fixed
 * palette and tries to avoid colours already in use.
 */
#include "common/formatting.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace common {
namespace {

std::u16string utf16(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }

// Material Design primary shades (500), pink at 200.
constexpr std::array<std::pair<const char*, uint32_t>, 12> kTagPalette = {{
    {"red", 0xFFF44336},
    {"green", 0xFF4CAF50},
    {"blue", 0xFF2196F3},
    {"orange", 0xFFFF9800},
    {"purple", 0xFF9C27B0},
    {"grey", 0xFF9E9E9E},
    {"cyan", 0xFF00BCD4},
    {"lime", 0xFFCDDC39},
    {"teal", 0xFF009688},
    {"pink", 0xFFF48FB1},
    {"indigo", 0xFF3F51B5},
    {"brown", 0xFF795548},
}};
// Kept out of the palette, so yellow is reached only by its name, not by the sum or the search for
// an unused colour.
constexpr uint32_t kYellow = 0xFFFFEB3B;

std::string twoDecimals(double value, const char* unit) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f %s", value, unit);
  return buffer;
}

std::string twoDigits(long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld", value);
  return buffer;
}

}  // namespace

// Each unit starts exactly at its power of 1024: 1023 gives "1023.00 B" and 1024 gives "1.00 KB".
// GB is the last unit, however large the size.
std::string readableFileSize(double size) {
  constexpr double kb = 1024, mb = kb * 1024, gb = mb * 1024;
  if (size < kb) return twoDecimals(size, "B");
  if (size < mb) return twoDecimals(size / kb, "KB");
  if (size < gb) return twoDecimals(size / mb, "MB");
  return twoDecimals(size / gb, "GB");
}

// Hours do not wrap at a day: 90061 seconds give "25:01:01".
std::string formatDurationToTime(std::chrono::seconds duration) {
  long long total = duration.count();
  return twoDigits(total / 3600) + ":" + twoDigits(total / 60 % 60) + ":" + twoDigits(total % 60);
}

// Goes through QString so that a first letter outside ASCII is raised too; the rest keeps its
// case.
std::string toCapitalized(const std::string& text) {
  if (text.empty()) return text;
  QString q = QString::fromStdString(text);
  return (q.left(1).toUpper() + q.mid(1)).toStdString();
}

std::string toShortString(const std::string& enumText) {
  size_t dot = enumText.rfind('.');
  return dot == std::string::npos ? enumText : enumText.substr(dot + 1);
}

std::string oneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the CR of a CR LF pair is dropped; its LF then becomes the single blank.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// The hash wraps at 64 bits. The mask clears bit 15, which keeps green at 0x7F or below. For "ab",
// 97 * 31 + 98 = 3105, so the default alpha gives 0xFF000C21.
uint32_t str2color(const std::string& text, uint32_t alpha) {
  uint64_t hash = 0;
  for (char16_t unit : utf16(text)) hash = hash * 31 + unit;
  return static_cast<uint32_t>(hash & 0xFF7FFF) | (alpha << 24);
}

// A colour name in any case wins, even if that colour is in used. Otherwise the sum of the units
// picks an entry: "ab" gives 195, and 195 % 12 = 3 is orange. If that is taken, the first unused
// entry follows.
uint32_t str2color2(const std::string& name, const std::vector<uint32_t>& used) {
  std::string lower = QString::fromStdString(name).toLower().toStdString();
  for (const auto& [colorName, value] : kTagPalette) {
    if (lower == colorName) return value;
  }
  if (lower == "yellow") return kYellow;
  uint64_t sum = 0;
  for (char16_t unit : utf16(name)) sum += unit;
  uint32_t candidate = kTagPalette[sum % kTagPalette.size()].second;
  auto isUsed = [&](uint32_t c) { return std::find(used.begin(), used.end(), c) != used.end(); };
  if (!isUsed(candidate)) return candidate;
  for (const auto& entry : kTagPalette) {
    if (!isUsed(entry.second)) return entry.second;
  }
  // With the whole palette in use, the colour is repeated.
  return candidate;
}

bool isPointInRect(QPointF point, QRectF rect) {
  if (std::isnan(point.x()) || std::isnan(point.y())) return false;
  return rect.left() <= point.x() && point.x() <= rect.right() && rect.top() <= point.y() && point.y() <= rect.bottom();
}

}  // namespace common
