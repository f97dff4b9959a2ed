#pragma once
// The session's small state models: quality figures, recording and elevation.
#include <QUuid>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

struct QualityMonitorData {
  std::optional<std::string> speed;
  std::optional<std::string> fps;
  std::optional<std::string> delay;
  std::optional<std::string> targetBitrate;
  std::optional<std::string> codecFormat;
  std::optional<std::string> chroma;
};

class QualityMonitorModel : public engine::ChangeNotifier {
 public:
  explicit QualityMonitorModel(std::weak_ptr<FFI> parent) : parent_(std::move(parent)) {}
  // Reads the session toggle "show-quality-monitor"; notifies when it changed.
  QCoro::Task<> checkShowQualityMonitor(QUuid sessionId);
  // Applies the figures of an "update_quality_status" event; a malformed one stops where it fails.
  void updateQualityStatus(const nlohmann::json& event);
  bool show() const {
    reportRead();
    return _show;
  }
  const QualityMonitorData& data() const {
    reportRead();
    return _data;
  }

 private:
  std::weak_ptr<FFI> parent_;
  bool _show = false;
  QualityMonitorData _data;
};

class RecordingModel : public engine::ChangeNotifier {
 public:
  explicit RecordingModel(std::weak_ptr<FFI> parent) : parent_(std::move(parent)) {}
  bool start() const {
    reportRead();
    return _start;
  }
  void updateStatus(bool recording) {
    _start = recording;
    notifyListeners();
  }
  // Asks the core to start or stop; the flag follows the core's report.
  QCoro::Task<> toggle();

 private:
  std::weak_ptr<FFI> parent_;
  bool _start = false;
};

// Does not notify.
class PeerInfo;

struct ElevationModel {
  bool canElevate = false;
  bool portableServiceRunning = false;
  void onPeerInfo(const PeerInfo& pi);
};

}  // namespace models
