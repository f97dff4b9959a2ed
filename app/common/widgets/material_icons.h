#pragma once
// The few line icons the chat, the floating session controls, the warning dialogs and the toolbar's handle
// draw, painted in a square.
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>

namespace common {

// home is drawn in outline, homeSharp filled; the same for the wrench of build and buildSharp.
enum class MaterialIcon {
  chat, chatBubbleOutline, group, callMade, callReceived, arrowBack, home, homeSharp, build, buildSharp, moreHoriz,
  arrowDown, send, mouse, warning, dragIndicator, dragHandle, fullscreen, fullscreenExit, expandLess, expandMore,
  chevronLeft, chevronRight, remove, add
};

void paintMaterialIcon(QPainter& painter, MaterialIcon icon, const QRectF& box, const QColor& color);
QIcon materialIcon(MaterialIcon icon, const QColor& color, int size);

}  // namespace common
