#pragma once
// The session's small state models: quality figures, recording and elevation.
#include <QUuid>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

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

 private:
  std::weak_ptr<FFI> parent_;
  bool _start = false;
};

// Does not notify.
struct ElevationModel {
  bool canElevate = false;
  bool portableServiceRunning = false;
};

}  // namespace models
