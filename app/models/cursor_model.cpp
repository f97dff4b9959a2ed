/*
 * Keeps the remote cursor's shapes and position for one session and maps points between the view
 * and the remote desktop. Received shapes go into cacheMap and images under the same id, and
 * _updateCurData picks the current one by the model's own id. Positions come from the peer through
 * updateCursorPosition, or from local input through move and updatePan, which also pass them to
 * the session's input model. The session is held weakly, so it is locked for each use. A drag
 * across windows needs trySetRemoteWindowCoords to have run first.
 */
#include "models/cursor_model.h"

#include <QBuffer>
#include <QDebug>
#include <algorithm>

#include "common/formatting.h"
#include "common/shared_state.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "utils/image.h"
#include "utils/launch_state.h"
#include "utils/multi_window_manager.h"

namespace models {

namespace {

// An empty array means the encoding failed; _updateCache then refuses the shape.
QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

// A number sent as text or as a number.
double decimal(const nlohmann::json& event, const char* key) {
  const nlohmann::json& value = event.at(key);
  if (value.is_number()) return value.get<double>();
  return std::stod(value.get<std::string>());
}

int integer(const nlohmann::json& event, const char* key) {
  const nlohmann::json& value = event.at(key);
  if (value.is_number_integer()) return value.get<int>();
  return std::stoi(value.get<std::string>());
}

// The RGBA bytes of a shape, or none unless there are exactly width x height x 4 values of 0-255.
std::optional<std::vector<uint8_t>> shapeBytes(const nlohmann::json& event, int width, int height) {
  const nlohmann::json& entry = event.at("colors");
  // The colours may come as a JSON array or as text holding one; text that is not valid JSON makes
  // parse throw.
  const nlohmann::json colors = entry.is_string() ? nlohmann::json::parse(entry.get<std::string>()) : entry;
  // The sides are tested for being positive before the casts, where a negative one would turn into
  // a huge size. A 32 x 32 shape needs 4096 values.
  if (width <= 0 || height <= 0 || !colors.is_array() ||
      colors.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(colors.size());
  for (const nlohmann::json& value : colors) {
    // The range is checked before the cast to a byte, which would turn 256 into 0.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 255) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(value.get<int>()));
  }
  return bytes;
}

}  // namespace

double CursorData::_checkUpdateScale(double s) {
  // A 48 x 24 shape at 0.2 would be 9 pixels wide, so the scale becomes the larger of 12 / 48 and
  // 12 / 24, which is 0.5, and the picture 24 x 12.
  if (s != 1.0 && static_cast<int>(width * s) < 12) s = std::max(12.0 / width, 12.0 / height);
  // Scales are compared after rounding to seven decimals, so floating-point noise causes no new
  // PNG. The resize starts from the received image, so repeated changes do not add up their
  // losses.
  if (_doubleToInt(scale) != _doubleToInt(s)) {
    const QImage resized =
        image.scaled(static_cast<int>(width * s), static_cast<int>(height * s), Qt::IgnoreAspectRatio,
                     Qt::SmoothTransformation);
    data = pngOf(resized);
    localCursor.reset();
  }
  scale = s;
  // Taken from the received hot spot, not the last scaled one: 10 at scale 0.5 is 5, whatever the
  // scale was before.
  hotx = hotxOrigin * s;
  hoty = hotyOrigin * s;
  return s;
}

// The scaled sides are written in ten-millionths: width 32 at scale 0.5 gives 160000000. The same
// shape at another scale so gets another key.
std::string CursorData::key() const {
  return peerId + "_" + id + "_" + std::to_string(_doubleToInt(width * scale)) + "_" +
         std::to_string(_doubleToInt(height * scale));
}

// The scale must be settled first, because the key is built from the scale in use, which may be
// larger than the one asked for.
std::string CursorData::updateGetKey(double s) {
  _checkUpdateScale(s);
  return key();
}

// lastPeerMouse starts 3000 seconds back, so isPeerControlProtected does not hold before the peer
// has moved its mouse.
CursorModel::CursorModel(engine::Engine& window, std::weak_ptr<FFI> parent)
    : lastPeerMouse(engine::clockNow() - std::chrono::seconds(3000)), window_(window), parent_(std::move(parent)) {}

void CursorModel::clear() {
  x = kUnset;
  y = kUnset;
  image.reset();
  firstUpdateMouseTime.reset();
  gotMouseControl = true;
  disposeImages();
  engine::MethodChannel cursors(window_.appMessenger(), engine::channels::kCustomCursor);
  for (const std::string& key : cachedKeys) {
    qInfo().noquote() << "deleting cursor with key" << QString::fromStdString(key);
    cursors.invokeMethod("deleteCursor", engine::makeMap({{"key", key}}));
  }
  cache.reset();
  cacheMap.clear();
}

void CursorModel::disposeImages() { images.clear(); }

void CursorModel::updateDisplayOrigin(double originX, double originY, bool updateCursorPos) {
  displayOriginX = originX;
  displayOriginY = originY;
  std::shared_ptr<FFI> session = parent_.lock();
  if (updateCursorPos) {
    x = originX + 1;
    y = originY + 1;
    if (session) session->inputModel->moveMouse(originX, originY);
  }
  if (session) session->canvasModel->resetOffset();
  notifyListeners();
}

// The fields are read before the model is touched, so a missing or malformed one throws and leaves
// the stored shapes as they were.
QCoro::Task<> CursorModel::updateCursorData(nlohmann::json event) {
  const std::string cursorId = event.at("id").is_string() ? event.at("id").get<std::string>()
                                                          : event.at("id").dump();
  const double hotX = decimal(event, "hotx");
  const double hotY = decimal(event, "hoty");
  const int width = integer(event, "width");
  const int height = integer(event, "height");
  const std::optional<std::vector<uint8_t>> bytes = shapeBytes(event, width, height);
  if (!bytes) co_return;
  const std::optional<QImage> decoded = image::decodePixels(*bytes, width, height, image::PixelFormat::rgba8888);
  if (!decoded) co_return;
  // images follows only when the record was stored, so a shape whose PNG failed enters neither
  // map.
  if (_updateCache(*decoded, cursorId, hotX, hotY, width, height)) {
    images[cursorId] = CursorImage{*decoded, hotX, hotY};
  }
  // This looks up the model's id, not the event's, so a shape sent for another id stays in the
  // maps until that id is chosen.
  _updateCurData();
}

bool CursorModel::_updateCache(const QImage& rgba, const std::string& cursorId, double hotX, double hotY, int width,
                               int height) {
  CursorData data;
  data.peerId = peerId;
  data.id = cursorId;
  data.image = rgba.convertToFormat(QImage::Format_RGBA8888);
  data.data = pngOf(data.image);
  if (data.data.isEmpty()) return false;
  data.hotxOrigin = data.hotx = hotX;
  data.hotyOrigin = data.hoty = hotY;
  data.width = width;
  data.height = height;
  cacheMap[cursorId] = std::move(data);
  return true;
}

// Returns whether a decoded shape exists for the id. Without one, the picture and hot spot keep
// their old values and nobody is notified, though cache has already been replaced or reset. cache
// is a copy, so rescaling it leaves the record in cacheMap alone.
bool CursorModel::_updateCurData() {
  auto record = cacheMap.find(id);
  if (record == cacheMap.end()) {
    cache.reset();
  } else {
    cache = record->second;
  }
  auto shape = images.find(id);
  if (shape == images.end()) return false;
  image = shape->second.image;
  hotx = shape->second.hotx;
  hoty = shape->second.hoty;
  try {
    notifyListeners();
  } catch (const std::exception& error) {
    qWarning().noquote() << "WARNING: updateCursorId" << QString::fromStdString(id)
                         << ", without notifyListeners()." << error.what();
  }
  return true;
}

// The event is not read; the new id must already be in the model.
void CursorModel::updateCursorId(const nlohmann::json&) {
  if (!_updateCurData()) {
    qWarning().noquote() << QString::fromStdString("WARNING: updateCursorId " + id + ", cache is " +
                                                   (cache ? "not null" : "null") + ". without notifyListeners()");
  }
}

// The first call starts the period and counts as inside it: after a first call at 10 s, a call at
// 11.9 s gives true and one at 12 s false. clear makes it start afresh.
bool CursorModel::isConnIn2Secs() {
  const std::chrono::milliseconds now = engine::clockNow();
  if (!firstUpdateMouseTime) {
    firstUpdateMouseTime = now;
    return true;
  }
  return now - *firstUpdateMouseTime < std::chrono::seconds(2);
}

bool CursorModel::isPeerControlProtected() const {
  return engine::clockNow() - lastPeerMouse < std::chrono::milliseconds(1000);
}

QCoro::Task<> CursorModel::updateCursorPosition(nlohmann::json event, std::string eventPeerId) {
  // In the first two seconds the peer's positions move the cursor but do not take control from the
  // local mouse.
  if (!isConnIn2Secs()) {
    gotMouseControl = false;
    lastPeerMouse = engine::clockNow();
  }
  x = decimal(event, "x");
  y = decimal(event, "y");
  try {
    shared_state::RemoteCursorMovedState.find(window_, eventPeerId).set(true);
  } catch (const std::out_of_range&) {
    // The session's page has gone.
  }
  notifyListeners();
  co_return;
}

double CursorModel::scale() const {
  auto session = parent_.lock();
  return session ? session->canvasModel->scale : 1.0;
}

double CursorModel::devicePixelRatio() const {
  auto session = parent_.lock();
  return session ? session->canvasModel->devicePixelRatio : 1.0;
}

// The result is in remote coordinates: at scale 0.5, canvas x 100 and origin 0, a view 800 wide
// starts at -200 and spans 1600. Without a session the window's widget is measured at scale 1.
QRectF CursorModel::getVisibleRect() const {
  auto session = parent_.lock();
  QSizeF view;
  double s = 1, cx = 0, cy = 0;
  if (session) {
    view = session->canvasModel->getSize();
    s = session->canvasModel->scale;
    cx = session->canvasModel->x;
    cy = session->canvasModel->y;
  } else if (QWidget* widget = window_.view()) {
    view = widget->size();
  }
  return {displayOriginX - cx / s, displayOriginY - cy / s, view.width() / s, view.height() / s};
}

// With canvas x 100, scale 0.5 and origin 1920, view x 300 becomes (300 - 100) / 0.5 + 1920 =
// 2320.
QPointF CursorModel::remotePosition(double viewX, double viewY, bool adjust) const {
  auto session = parent_.lock();
  const double s = session ? session->canvasModel->scale : 1.0;
  const double cx = session ? session->canvasModel->x : 0;
  const double cy = session ? session->canvasModel->y : 0;
  const double adjustY = session && adjust ? session->canvasModel->getAdjustY() : 0;
  return {(viewX - cx) / s + displayOriginX, (viewY - cy - adjustY) / s + displayOriginY};
}

std::optional<QPointF> CursorModel::getRemotePosInRect(double viewX, double viewY) const {
  const QPointF position = remotePosition(viewX, viewY);
  if (!common::isPointInRect(position, getVisibleRect())) return std::nullopt;
  auto session = parent_.lock();
  const std::optional<QRectF> shown = session ? session->ffiModel->_shownRect : std::nullopt;
  // The shown rectangle limits the point only when the session has one.
  if (shown && !common::isPointInRect(position, *shown)) return std::nullopt;
  return position;
}

QCoro::Task<bool> CursorModel::move(double viewX, double viewY) {
  if (shouldBlock(viewX, viewY)) {
    lastIsBlocked = true;
    co_return false;
  }
  lastIsBlocked = false;
  const std::optional<QPointF> position = getRemotePosInRect(viewX, viewY);
  if (!position) co_return false;
  x = position->x();
  y = position->y();
  notifyListeners();
  if (auto session = parent_.lock()) session->inputModel->moveMouse(x, y);
  co_return true;
}

// Takes the remote point at the view's top left corner, with no bounds test and without telling
// the input model.
void CursorModel::moveLocal() {
  const QPointF position = remotePosition(0, 0, false);
  x = position.x();
  y = position.y();
  notifyListeners();
}

namespace {

// Into the rectangle when within its horizontal or vertical range (edges included); none outside both.
std::optional<QPointF> clampNear(QPointF p, const QRectF& r) {
  // For a rectangle from 0 to 100 both ways, (150, 50) becomes (100, 50), while (150, 150) gives
  // none.
  const bool inX = p.x() >= r.left() && p.x() <= r.right();
  const bool inY = p.y() >= r.top() && p.y() <= r.bottom();
  if (!inX && !inY) return std::nullopt;
  return QPointF(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()));
}

}  // namespace

bool CursorModel::_isInCurrentWindow(double viewX, double viewY) const {
  return windowRect && isInWindow(*windowRect, devicePixelRatio(), viewX, viewY);
}

void CursorModel::trySetRemoteWindowCoords() {
  // The guard is taken now but tested when the task runs, so this is not used once the guard has
  // lapsed.
  engine::post(window_.view(), [this, alive = guardSession(parent_)] {
    if (alive) engine::spawn(readRemoteWindowCoords());
  });
}

QCoro::Task<> CursorModel::readRemoteWindowCoords() {
  auto alive = guardSession(parent_).checked();
  utils::KestrioMultiWindowManager& manager = utils::kestrioWinManager(window_);
  std::vector<nlohmann::json> others = co_await alive(manager.getOtherRemoteWindowCoordsFromMain());
  const int64_t own = utils::launchState(window_).currentWindowId.value_or(0);
  const std::optional<QRectF> frame = co_await alive(windowFrame(window_, own));
  // The old records stay until both waits are over. Without a frame the list stays empty and
  // windowRect unset, which switches off the cross-window branch of updatePan.
  remoteWindowCoords.clear();
  windowRect = frame;
  if (!frame) co_return;
  for (const nlohmann::json& other : others) {
    RemoteWindowCoords record = RemoteWindowCoords::fromJson(other);
    record.relativeOffset = record.windowRect.topLeft() - frame->topLeft();
    remoteWindowCoords.push_back(record);
  }
}

QCoro::Task<> CursorModel::updatePan(QPointF delta, QPointF position, bool touchMode) {
  if (!touchMode) co_return;
  auto session = parent_.lock();
  if (!session) co_return;
  if (!remoteWindowCoords.empty() && windowRect && !_isInCurrentWindow(position.x(), position.y())) {
    if (const RemoteWindowCoords* other = findRemoteCoords(remoteWindowCoords, position.x(), position.y())) {
      const double d = devicePixelRatio();
      // The offset between the windows is divided by the pixel ratio to match the finger's
      // position: offset 1000, ratio 2, position 700, scale 0.5 and cursor offset 0 give (700 -
      // 500) / 0.5 = 400. This cursor's own x and y stay unchanged.
      const double toX = (position.x() - other->relativeOffset.x() / d) / other->canvas.scale + other->cursor.offset.x();
      const double toY = (position.y() - other->relativeOffset.y() / d) / other->canvas.scale + other->cursor.offset.y();
      session->inputModel->moveMouse(toX, toY);
      notifyListeners();
      co_return;
    }
  }
  if (!session->ffiModel->_shownRect) co_return;
  const double s = session->canvasModel->scale;
  // The delta is in view units, so 10 at scale 0.5 moves the cursor by 20. If either clamp gives
  // none, the cursor stays where it was.
  std::optional<QPointF> next = clampNear({x + delta.x() / s, y + delta.y() / s}, *session->ffiModel->_shownRect);
  if (!next) co_return;
  next = clampNear(*next, getVisibleRect());
  if (!next) co_return;
  x = next->x();
  y = next->y();
  session->inputModel->moveMouse(x, y);
  notifyListeners();
}

}  // namespace models
