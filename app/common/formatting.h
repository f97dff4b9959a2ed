#pragma once
// Formatting of sizes, durations and names, and the colours derived from texts.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

namespace common {

std::string readableFileSize(double size);
std::string formatDurationToTime(std::chrono::seconds duration);
std::string toCapitalized(const std::string& text);
// The part after the last "." of an enumeration value's text form.
std::string toShortString(const std::string& enumText);
// The text on one line: each line break (CR, LF, CR LF) becomes a blank.
std::string oneLine(const std::string& text);

// ARGB colours.
uint32_t str2color(const std::string& text, uint32_t alpha = 255);
uint32_t str2color2(const std::string& name, const std::vector<uint32_t>& used = {});

// Edges included; a coordinate that is not a number gives false.
bool isPointInRect(QPointF point, QRectF rect);

}  // namespace common
