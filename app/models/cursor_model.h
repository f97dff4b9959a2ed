#pragma once
// CursorModel: the remote cursor's pictures and position.
#include <QImage>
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

namespace engine {
class Engine;
}

namespace models {

class FFI;

// A cursor picture with its hot spot.
struct CursorData {
  std::string peerId;
  std::string id;
  QImage image;
  double hotx = 0;
  double hoty = 0;
};

class CursorModel : public engine::ChangeNotifier {
 public:
  static constexpr double kUnset = -10000;
  CursorModel(engine::Engine& window, std::weak_ptr<FFI> parent);

  std::optional<QImage> image;
  std::map<std::string, QImage> images;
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
  std::optional<std::chrono::steady_clock::time_point> firstUpdateMouseTime;
  std::chrono::steady_clock::time_point lastPeerMouse = std::chrono::steady_clock::now() - std::chrono::seconds(3000);
  std::string peerId;
  bool lastIsBlocked = false;
  std::vector<nlohmann::json> remoteWindowCoords;

  void clear();
  void disposeImages();
  void updateDisplayOrigin(double x, double y, bool updateCursorPos = true);
  // The pictures and the remote position come with the remote view.
  QCoro::Task<> updateCursorData(nlohmann::json event) {
    (void)event;
    co_return;
  }
  void updateCursorId(const nlohmann::json& event) { (void)event; }
  QCoro::Task<> updateCursorPosition(nlohmann::json event, std::string peerId) {
    (void)event, (void)peerId;
    co_return;
  }

 private:
  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
};

}  // namespace models
