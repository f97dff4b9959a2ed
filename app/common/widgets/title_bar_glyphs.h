#pragma once
// The glyphs of the title-bar icon font, drawn as strokes in a square.
#include <QColor>
#include <QPainter>
#include <QRectF>

namespace common {

enum class Glyph { add, settings, close, dropDown };

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);

}  // namespace common
