#pragma once
// The cursor part of CoreGraphics, and the mouse location of AppKit.
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <optional>
#include <vector>

namespace appkit {

using CGError = int32_t;
inline constexpr CGError kCGErrorSuccess = 0;
using CGDirectDisplayID = uint32_t;

// Connects or disconnects the mouse's motion from the cursor's position.
CGError associateMouseAndMouseCursorPosition(bool connected);
bool mouseAndCursorAssociated();

// The location of a new empty event: global coordinates, origin at the main display's top-left, y down.
// None when no event can be made.
std::optional<QPointF> newEventLocation();

// Moves the cursor to a point in global coordinates.
void displayMoveCursorToPoint(CGDirectDisplayID display, QPointF point);

// The mouse location with the origin at the main display's bottom-left, y up.
QPointF mouseLocation();

// The frames of the screens, the main one first.
std::vector<QRectF> screenFrames();

}  // namespace appkit
