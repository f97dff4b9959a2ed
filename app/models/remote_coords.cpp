/*
 * Turns the view state of a remote window into JSON and back, and answers which window a point
 * falls in. A record is built from the live canvas and cursor models, written with toJson and
 * rebuilt elsewhere with fromJson, which nests the canvas and cursor parts and fails as a whole if
 * a part is malformed. The frame for such a record is fetched asynchronously through the window
 * manager, while the two hit tests at the end are plain arithmetic on data already held.
 */
#include "models/remote_coords.h"

#include <QDebug>
#include <stdexcept>

#include "models/cursor_model.h"
#include "utils/window_manager.h"

namespace models {

namespace {

// A real: every number here is written with a fractional part, and one without is refused.
double real(const nlohmann::json& json, const char* key) {
  // A missing key throws from at(), and an integer such as 5 is refused while 5.0 passes. Records
  // written by toJson meet this, because nlohmann prints a whole double as 5.0.
  const nlohmann::json& value = json.at(key);
  if (!value.is_number_float()) throw std::invalid_argument(std::string("not a real: ") + key);
  return value.get<double>();
}

}  // namespace

CanvasCoords CanvasCoords::fromCanvasModel(const CanvasModel& model) {
  return {model.x, model.y, model.scale, model.scrollX, model.scrollY, model.scrollStyle, model.size};
}

nlohmann::ordered_json CanvasCoords::toJson() const {
  return {{"x", x},
          {"y", y},
          {"scale", scale},
          {"scrollX", scrollX},
          {"scrollY", scrollY},
          {"scrollStyle", scrollStyleText(scrollStyle)},
          {"size", {{"w", size.width()}, {"h", size.height()}}}};
}

CanvasCoords CanvasCoords::fromJson(const nlohmann::json& json) {
  CanvasCoords coords;
  coords.x = real(json, "x");
  coords.y = real(json, "y");
  coords.scale = real(json, "scale");
  coords.scrollX = real(json, "scrollX");
  coords.scrollY = real(json, "scrollY");
  const std::string style = json.at("scrollStyle").get<std::string>();
  // An unknown style name falls back to scrollauto and keeps the rest of the record. A missing or
  // non-text style still throws, since it is read before the try.
  try {
    coords.scrollStyle = scrollStyleFromString(style);
  } catch (const std::invalid_argument&) {
    coords.scrollStyle = ScrollStyle::scrollauto;
  }
  coords.size = QSizeF(real(json.at("size"), "w"), real(json.at("size"), "h"));
  return coords;
}

CursorCoords CursorCoords::fromCursorModel(const CursorModel& model) { return {model.offset()}; }

nlohmann::ordered_json CursorCoords::toJson() const {
  return {{"offset_x", offset.x()}, {"offset_y", offset.y()}};
}

CursorCoords CursorCoords::fromJson(const nlohmann::json& json) {
  return {QPointF(real(json, "offset_x"), real(json, "offset_y"))};
}

nlohmann::ordered_json RemoteWindowCoords::rectToJson(const QRectF& rect) {
  return {{"l", rect.left()}, {"t", rect.top()}, {"w", rect.width()}, {"h", rect.height()}};
}

QRectF RemoteWindowCoords::rectFromJson(const nlohmann::json& json) {
  return {real(json, "l"), real(json, "t"), real(json, "w"), real(json, "h")};
}

nlohmann::ordered_json RemoteWindowCoords::toJson() const {
  return {{"canvas", canvas.toJson()},
          {"cursor", cursor.toJson()},
          {"windowRect", rectToJson(windowRect)},
          {"remoteRect", rectToJson(remoteRect)}};
}

RemoteWindowCoords RemoteWindowCoords::fromJson(const nlohmann::json& json) {
  RemoteWindowCoords coords;
  coords.canvas = CanvasCoords::fromJson(json.at("canvas"));
  coords.cursor = CursorCoords::fromJson(json.at("cursor"));
  coords.windowRect = rectFromJson(json.at("windowRect"));
  coords.remoteRect = rectFromJson(json.at("remoteRect"));
  return coords;
}

QCoro::Task<std::optional<QRectF>> windowFrame(engine::Engine& window, int64_t windowId) {
  utils::WindowManager manager(window, windowId);
  engine::MethodReply reply = co_await manager.call("getFrame");
  // These pointers lead into reply.value, so reply has to outlive them. The check below tests each
  // pointer before calling asNumber on it, so an absent key ends in the nullopt branch and not in
  // a null dereference.
  const engine::EncodableValue* x = reply.value.find("x");
  const engine::EncodableValue* y = reply.value.find("y");
  const engine::EncodableValue* w = reply.value.find("width");
  const engine::EncodableValue* h = reply.value.find("height");
  if (!reply.ok() || !x || !y || !w || !h || !x->asNumber() || !y->asNumber() || !w->asNumber() || !h->asNumber()) {
    qInfo().noquote() << QString::fromStdString("Failed to get frame of window " + std::to_string(windowId) +
                                                ", it may be hidden");
    co_return std::nullopt;
  }
  co_return QRectF(*x->asNumber(), *y->asNumber(), *w->asNumber(), *h->asNumber());
}

// Uses only the size of windowRect; the position comes from relativeOffset, which must be filled
// in beforehand. With offset (100, 50) and an 800 by 600 window, x = 900 still hits and x = 901
// misses. On an edge shared by two windows the earlier record wins. The result points into the
// vector and ends with any change that moves its elements.
const RemoteWindowCoords* findRemoteCoords(const std::vector<RemoteWindowCoords>& records, double x, double y) {
  for (const RemoteWindowCoords& record : records) {
    const QPointF from = record.relativeOffset;
    if (x >= from.x() && x <= from.x() + record.windowRect.width() && y >= from.y() &&
        y <= from.y() + record.windowRect.height()) {
      return &record;
    }
  }
  return nullptr;
}

// Ignores the frame's position. A frame 1920 wide at ratio 1.5 accepts x from 0 to 1280. The ratio
// must be above zero.
bool isInWindow(const QRectF& windowRect, double devicePixelRatio, double x, double y) {
  return x >= 0 && x <= windowRect.width() / devicePixelRatio && y >= 0 && y <= windowRect.height() / devicePixelRatio;
}

}  // namespace models
