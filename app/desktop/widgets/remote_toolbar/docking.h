#pragma once
// Where the session toolbar sits: the edge of the page, the position along it (a fraction from 0 to 1) and
// the geometry that follows from both. Pure functions, shared by the toolbar, its handle and the tests.
#include <QPointF>
#include <QSizeF>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace remote_toolbar {

enum class ToolbarEdge { top = 0, right = 1, bottom = 2, left = 3 };

inline bool isHorizontal(ToolbarEdge edge) { return edge == ToolbarEdge::top || edge == ToolbarEdge::bottom; }

inline std::string edgeText(ToolbarEdge edge) {
  switch (edge) {
    case ToolbarEdge::right: return "right";
    case ToolbarEdge::bottom: return "bottom";
    case ToolbarEdge::left: return "left";
    case ToolbarEdge::top: break;
  }
  return "top";
}

// Any text but "right", "bottom" and "left" means top.
inline ToolbarEdge parseEdge(const std::optional<std::string>& text) {
  if (text == "right") return ToolbarEdge::right;
  if (text == "bottom") return ToolbarEdge::bottom;
  if (text == "left") return ToolbarEdge::left;
  return ToolbarEdge::top;
}

// A finite decimal number, blanks around it allowed; none for anything else.
inline std::optional<double> parseNumber(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\n\r");
  if (begin == std::string::npos) return std::nullopt;
  const auto end = text.find_last_not_of(" \t\n\r") + 1;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  if (*first == '+') ++first;
  double value = 0;
  const auto [ptr, error] = std::from_chars(first, last, value);
  if (error != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The shortest text that reads back as the same number, without exponent, with a digit after the point.
inline std::string fractionText(double value) {
  std::array<char, 400> buffer{};
  const auto [ptr, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text = error == std::errc() ? std::string(buffer.data(), ptr) : std::string("0.5");
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Raised to low, then lowered to high: a low above high gives high.
inline double keepWithin(double value, double low, double high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

// (-1, -1) is the page's top-left corner, (1, 1) its bottom-right.
inline QPointF alignmentForEdge(ToolbarEdge edge, double fraction) {
  const double a = 2 * fraction - 1;
  switch (edge) {
    case ToolbarEdge::right: return {1, a};
    case ToolbarEdge::bottom: return {a, 1};
    case ToolbarEdge::left: return {-1, a};
    case ToolbarEdge::top: break;
  }
  return {a, -1};
}

// The default size, or the given one with its longer side along the edge.
inline QSizeF toolbarSizeForEdge(ToolbarEdge edge, std::optional<QSizeF> size) {
  if (!size) return isHorizontal(edge) ? QSizeF(360, 40) : QSizeF(40, 360);
  const double longer = std::max(size->width(), size->height());
  const double shorter = std::min(size->width(), size->height());
  return isHorizontal(edge) ? QSizeF(longer, shorter) : QSizeF(shorter, longer);
}

// The toolbar's top-left corner in a window of that size.
inline QPointF toolbarOffsetForEdge(ToolbarEdge edge, QSizeF window, QSizeF toolbar, double fraction) {
  const double freeWidth = window.width() - toolbar.width();
  const double freeHeight = window.height() - toolbar.height();
  switch (edge) {
    case ToolbarEdge::right: return {freeWidth, freeHeight * fraction};
    case ToolbarEdge::bottom: return {freeWidth * fraction, freeHeight};
    case ToolbarEdge::left: return {0, freeHeight * fraction};
    case ToolbarEdge::top: break;
  }
  return {freeWidth * fraction, 0};
}

// The stored bounds hold on the top and bottom edges only.
inline std::pair<double, double> fractionBoundsForEdge(ToolbarEdge edge, double left, double right) {
  if (isHorizontal(edge)) return {left, right};
  return {0.0, 1.0};
}

// The stored fraction text to use: the any-edge fraction while that docking is on, else the sideways drag's.
inline std::string toolbarRawFraction(ToolbarEdge edge, const std::optional<std::string>& dragX, bool multiEdge,
                                      const std::optional<std::string>& fraction) {
  if (multiEdge && fraction && !fraction->empty()) return *fraction;
  if (multiEdge && edge != ToolbarEdge::top) return "0.5";
  return dragX && !dragX->empty() ? *dragX : "0.5";
}

// The fraction of a drag along one axis; 0.5 when the window leaves no room.
inline double fractionForAlignedDrag(double pointer, double grabOffset, double low, double windowLength, double high,
                                     double toolbarLength) {
  const double room = windowLength - toolbarLength;
  if (room > 0) return keepWithin((pointer - grabOffset) / room, low, high);
  return keepWithin(0.5, low, high);
}

// The edge nearest to the pointer; the edge of the preview counts 50 nearer, a tie keeps the earlier edge in
// the order top, right, bottom, left; no number at all keeps the current edge.
inline ToolbarEdge nearestToolbarEdge(QPointF p, QSizeF window, ToolbarEdge current, std::optional<ToolbarEdge> preview) {
  const std::array<std::pair<ToolbarEdge, double>, 4> distances{{
      {ToolbarEdge::top, p.y()},
      {ToolbarEdge::right, window.width() - p.x()},
      {ToolbarEdge::bottom, window.height() - p.y()},
      {ToolbarEdge::left, p.x()},
  }};
  std::optional<ToolbarEdge> best;
  double bestDistance = 0;
  for (auto [edge, distance] : distances) {
    if (preview == edge) distance -= 50;
    if (std::isnan(distance)) continue;
    if (!best || distance < bestDistance) {
      best = edge;
      bestDistance = distance;
    }
  }
  return best.value_or(current);
}

}  // namespace remote_toolbar
