/*
 * Cursor and screen calls that act through Qt, with outcomes that the simulated Mac's settings can
 * override.
 */
#include "appkit/cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "appkit/simulated_mac.h"

namespace appkit {

CGError associateMouseAndMouseCursorPosition(bool connected) {
  auto& mac = simulatedMac();
  mac.associationCalls.push_back(connected);
  CGError result = kCGErrorSuccess;
  // Queued results are used up one per call, and an empty queue means success. A failing call is
  // still recorded but leaves the association as it was.
  if (!mac.associationResults.empty()) {
    result = mac.associationResults.front();
    mac.associationResults.pop_front();
  }
  if (result == kCGErrorSuccess) mac.mouseAndCursorAssociated = connected;
  return result;
}

bool mouseAndCursorAssociated() { return simulatedMac().mouseAndCursorAssociated; }

std::optional<QPointF> newEventLocation() {
  if (simulatedMac().failEventCreation) return std::nullopt;
  return QPointF(QCursor::pos());
}

void displayMoveCursorToPoint(CGDirectDisplayID, QPointF point) { QCursor::setPos(point.toPoint()); }

std::vector<QRectF> screenFrames() {
  std::vector<QRectF> frames;
  if (simulatedMac().noScreens) return frames;
  // The primary screen goes first, so the loop skips it to avoid listing it twice.
  if (auto primary = QGuiApplication::primaryScreen()) frames.push_back(primary->geometry());
  for (auto screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) frames.push_back(screen->geometry());
  }
  return frames;
}

QPointF mouseLocation() {
  QPointF p = QCursor::pos();
  auto primary = QGuiApplication::primaryScreen();
  double height = primary ? primary->geometry().height() : 0;
  // Qt counts y downwards from the top, this result upwards from the primary screen's bottom: at
  // height 900, y 100 becomes 800.
  return {p.x(), height - p.y()};
}

}  // namespace appkit
