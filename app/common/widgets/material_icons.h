#pragma once
// The few line icons the chat, the floating session controls and the toolbar's handle draw, painted as strokes in a square.
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>

namespace common {

enum class MaterialIcon { chat, chatBubbleOutline, group, callMade, callReceived, arrowBack, home, moreHoriz, arrowDown, send, mouse,
                          dragIndicator, dragHandle, fullscreen, fullscreenExit, expandLess, expandMore,
                          chevronLeft, chevronRight };

void paintMaterialIcon(QPainter& painter, MaterialIcon icon, const QRectF& box, const QColor& color);
QIcon materialIcon(MaterialIcon icon, const QColor& color, int size);

}  // namespace common
