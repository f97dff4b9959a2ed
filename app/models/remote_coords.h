#pragma once
// How a remote window maps its view onto the remote display, as other remote windows read it: its frame,
// its canvas, the remote point under its view's top-left corner and the remote rectangle it shows.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <optional>
#include <vector>

#include "models/canvas_model.h"

namespace engine {
class Engine;
}

namespace models {

class CursorModel;

struct CanvasCoords {
  double x = 0;
  double y = 0;
  double scale = 1;
  double scrollX = 0;
  double scrollY = 0;
  ScrollStyle scrollStyle = ScrollStyle::scrollauto;
  QSizeF size{0, 0};

  static CanvasCoords fromCanvasModel(const CanvasModel& model);
  nlohmann::ordered_json toJson() const;
  // Throws for a missing field or a number that is not a real.
  static CanvasCoords fromJson(const nlohmann::json& json);
  bool operator==(const CanvasCoords&) const = default;
};

struct CursorCoords {
  QPointF offset{0, 0};

  static CursorCoords fromCursorModel(const CursorModel& model);
  nlohmann::ordered_json toJson() const;
  static CursorCoords fromJson(const nlohmann::json& json);
};

struct RemoteWindowCoords {
  QRectF windowRect;
  CanvasCoords canvas;
  CursorCoords cursor;
  QRectF remoteRect;
  QPointF relativeOffset{0, 0};  // filled by the reader; not written

  nlohmann::ordered_json toJson() const;
  static RemoteWindowCoords fromJson(const nlohmann::json& json);
  static nlohmann::ordered_json rectToJson(const QRectF& rect);
  static QRectF rectFromJson(const nlohmann::json& json);
};

// This window's frame from the multi-window plug-in; none (with "Failed to get frame of window <id>, it may
// be hidden" logged) when it cannot be read.
QCoro::Task<std::optional<QRectF>> windowFrame(engine::Engine& window, int64_t windowId);

// The first record whose window holds the point (relative offset to offset plus window size, edges in).
const RemoteWindowCoords* findRemoteCoords(const std::vector<RemoteWindowCoords>& records, double x, double y);

// The point (view pixels) lies within the window frame at the ratio: 0..width/ratio, 0..height/ratio.
bool isInWindow(const QRectF& windowRect, double devicePixelRatio, double x, double y);

}  // namespace models
