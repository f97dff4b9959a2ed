#pragma once
// CursorModel: the remote cursor's pictures and position.
#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <cmath>
#include <functional>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/remote_coords.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

// A cursor record: the shape at its received size and, in data, its PNG at scale.
struct CursorData {
  std::string peerId;
  std::string id;
  QImage image;  // RGBA, 8 bits per channel
  double scale = 1.0;
  QByteArray data;
  double hotxOrigin = 0;
  double hotyOrigin = 0;
  double hotx = 0;
  double hoty = 0;
  int width = 0;
  int height = 0;
  // The local pointer decoded from data, kept until data changes.
  std::optional<QCursor> localCursor;

  static long _doubleToInt(double v) { return std::lround(v * 10000000); }
  // The scale actually used: no side below 12 pixels; the PNG follows a changed scale.
  double _checkUpdateScale(double scale);
  // The cursor key at the scale used.
  std::string updateGetKey(double scale);
  std::string key() const;
};

// A decoded cursor shape with its hot spot.
struct CursorImage {
  QImage image;
  double hotx = 0;
  double hoty = 0;
};

// A cursor built into the program; its record is ready once its picture is decoded.
struct PredefinedCursor {
  std::optional<QImage> image;
  QImage image2;
  std::optional<CursorData> cache;
  std::string base64;
  std::string id;
  std::function<double(double)> hotxGetter;
  std::function<double(double)> hotyGetter;

  PredefinedCursor(std::string png64, std::string cursorId, std::function<double(double)> hotx = {},
                   std::function<double(double)> hoty = {});
};

namespace model {
// The cursor shown before the peer sends one: a blue disc, hot spot at its centre.
PredefinedCursor& preDefaultCursor();
// The cursor shown when the session may not control the peer: a red prohibition sign with an arrow.
PredefinedCursor& preForbiddenCursor();
}  // namespace model

class CursorModel : public engine::ChangeNotifier {
 public:
  static constexpr double kUnset = -10000;
  CursorModel(engine::Engine& window, std::weak_ptr<FFI> parent);

  std::optional<QImage> image;
  std::map<std::string, CursorImage> images;
  std::map<std::string, CursorData> cacheMap;
  std::optional<CursorData> cache;
  std::set<std::string> cachedKeys;
  double x = kUnset;
  double y = kUnset;
  std::string id = "-1";
  double hotx = 0;
  double hoty = 0;
  double displayOriginX = 0;
  double displayOriginY = 0;
  bool gotMouseControl = true;
  // On the engine's clock.
  std::optional<std::chrono::milliseconds> firstUpdateMouseTime;
  std::chrono::milliseconds lastPeerMouse;
  std::string peerId;
  bool lastIsBlocked = false;
  std::optional<QRectF> windowRect;
  std::vector<RemoteWindowCoords> remoteWindowCoords;

  void clear();
  void disposeImages();
  void updateDisplayOrigin(double x, double y, bool updateCursorPos = true);
  // A shape whose pixels do not decode (or do not fill width x height x 4 values of 0-255) is ignored.
  QCoro::Task<> updateCursorData(nlohmann::json event);
  void updateCursorId(const nlohmann::json& event);
  QCoro::Task<> updateCursorPosition(nlohmann::json event, std::string peerId);
  bool isConnIn2Secs();
  bool isPeerControlProtected() const;
  QRectF getVisibleRect() const;
  QPointF remotePosition(double viewX, double viewY, bool adjust = true) const;
  std::optional<QPointF> getRemotePosInRect(double viewX, double viewY) const;
  bool isInRemoteRect(double viewX, double viewY) const { return getRemotePosInRect(viewX, viewY).has_value(); }
  QCoro::Task<bool> move(double viewX, double viewY);
  void moveLocal();
  QPointF offset() const { return {x, y}; }
  bool shouldBlock(double, double) const { return false; }
  // With touchMode: the finger over another remote window of a cross-window drag moves that window's
  // pointer; otherwise this cursor moves by the delta, kept to the shown and the visible rectangles.
  QCoro::Task<> updatePan(QPointF delta, QPointF position, bool touchMode);
  // On the next turn: the other remote windows' records and this window's frame, for a drag that starts.
  void trySetRemoteWindowCoords();
  // The other remote windows' places relative to this window's frame.
  QCoro::Task<> readRemoteWindowCoords();
  bool _isInCurrentWindow(double viewX, double viewY) const;
  void clearRemoteWindowCoords() {
    windowRect.reset();
    remoteWindowCoords.clear();
  }
  double scale() const;
  double devicePixelRatio() const;
  void addKey(const std::string& key) { cachedKeys.insert(key); }

 private:
  bool _updateCache(const QImage& rgba, const std::string& cursorId, double hotX, double hotY, int width, int height);
  bool _updateCurData();

  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
};

}  // namespace models
