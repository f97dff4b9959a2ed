#pragma once
// The session's tuning boxes: custom image quality with its frame rate, and the trackpad speed.
#include <QUuid>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/widgets/setting_widgets/setting_widgets.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace dialog {

// The starting values of the custom quality box.
struct CustomQualityStart {
  int quality = 50;
  int fps = 30;
  bool showFps = true;
  bool wideQuality = true;
};

// The stored values as the box opens them: a quality outside 10..100 (limited) or 10..2000 becomes 50, a
// frame rate that is absent, unreadable or outside 5..120 becomes 30.
CustomQualityStart customQualityStart(const std::optional<std::vector<int32_t>>& quality,
                                      const std::optional<std::string>& fps, bool showFps, bool wideQuality);

// What one showing has sent: a change sends its value, then each initial value not sent yet, once.
class CustomQualitySender {
 public:
  CustomQualitySender(engine::Engine& window, QUuid sessionId, CustomQualityStart start);
  QCoro::Task<> send(std::optional<double> quality, std::optional<double> fps);

 private:
  engine::Engine& window_;
  QUuid sessionId_;
  CustomQualityStart start_;
  bool qualitySent_ = false;
  bool fpsSent_ = false;
};

QCoro::Task<> customImageQualityDialog(QUuid sessionId, std::string peerId, std::shared_ptr<models::FFI> ffi);

// The trackpad speed the box edits; it applies only a changed value within 10..1000.
struct TrackpadSpeedChoice {
  int initial = 100;
  std::shared_ptr<setting_widgets::SimpleWrapper<int>> value;
  bool shouldApply() const;
};

QCoro::Task<> trackpadSpeedDialog(QUuid sessionId, std::shared_ptr<models::FFI> ffi);

}  // namespace dialog
