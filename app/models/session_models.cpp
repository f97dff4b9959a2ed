/*
 * Keeps a session's quality figures, its recording flag and its elevation flags in step with the
 * core and the peer. The quality and recording models reach the session through a weak pointer, so
 * they do not keep it alive. Events and toggles flow into their fields, and listeners are told
 * after a change. Recording works in a round trip: toggle() sends the wish, and the flag changes
 * only when updateStatus() is called. The elevation flags are plain values without notification.
 */
#include "models/session_models.h"

#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace models {

namespace {

// The entry when it is a non-empty text; throws when it is there and no text.
std::optional<std::string> figure(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string(key) + " is no text");
  if (it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// A text is used as it stands, since dump() would put quotes around it; a number such as 30
// becomes "30".
std::string fpsText(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

QCoro::Task<> QualityMonitorModel::checkShowQualityMonitor(QUuid sessionId) {
  auto alive = guardSession(parent_).checked();
  std::shared_ptr<FFI> session = parent_.lock();
  const std::string toggle = "show-quality-monitor";
  QCoro::Task<std::optional<bool>> reading =
      platformFFI(session->window()).ffiBind().sessionGetToggleOption(sessionId, toggle);
  // The task for the reading exists already, so the session is let go here and is not kept alive
  // during the wait.
  session.reset();
  const std::optional<bool> show = co_await alive(std::move(reading));
  // No answer counts as false. Listeners hear only of a real change.
  if (show.value_or(false) == _show) co_return;
  _show = show.value_or(false);
  notifyListeners();
}

void QualityMonitorModel::updateQualityStatus(const nlohmann::json& event) {
  try {
    if (auto speed = figure(event, "speed")) _data.speed = speed;
    if (auto fps = figure(event, "fps")) {
      // The fps entry is itself JSON inside a text, a map from display number to rate such as
      // {"0":30,"1":25}.
      const nlohmann::json perDisplay = nlohmann::json::parse(*fps);
      if (!perDisplay.is_object()) throw std::invalid_argument("fps is no map");
      std::shared_ptr<FFI> session = parent_.lock();
      if (!session) {
        _data.fps.reset();
      } else if (const PeerInfo& pi = *session->ffiModel->pi; pi.currentDisplay == -1) {
        if (!perDisplay.empty()) {
          std::string joined;
          // With all displays shown (-1) the rates are joined in display order, 0 standing in for
          // a missing one: three displays and {"0":30,"2":25} give "30 0 25".
          for (size_t i = 0; i < pi.displays.size(); ++i) {
            auto it = perDisplay.find(std::to_string(i));
            if (i > 0) joined += " ";
            joined += it == perDisplay.end() ? "0" : fpsText(*it);
          }
          _data.fps = joined;
        }
      } else if (auto it = perDisplay.find(std::to_string(pi.currentDisplay)); it != perDisplay.end()) {
        // When the map has no entry for the shown display, the earlier figure stays.
        _data.fps = fpsText(*it);
      }
    }
    if (auto delay = figure(event, "delay")) _data.delay = delay;
    if (auto bitrate = figure(event, "target_bitrate")) _data.targetBitrate = bitrate;
    if (auto codec = figure(event, "codec_format")) _data.codecFormat = codec;
    if (auto chroma = figure(event, "chroma")) _data.chroma = chroma;
  } catch (const std::exception&) {
    // Figures stored before the failure remain in _data, but this event notifies nobody.
    return;
  }
  notifyListeners();
}

QCoro::Task<> RecordingModel::toggle() {
  std::shared_ptr<FFI> session = parent_.lock();
  if (!session || session->sessionId.isNull()) co_return;
  // Worked out from the last reported state; _start itself is not touched here.
  const bool start = !_start;
  const QUuid sessionId = session->sessionId;
  engine::Engine& window = session->window();
  engine::LifetimeGuard alive = session->windowGuard().checked();
  // A start first waits for a video refresh of the shown displays; a stop goes straight to the
  // core.
  if (start) {
    const int currentDisplay = session->ffiModel->pi->currentDisplay;
    const size_t displayCount = session->ffiModel->pi->displays.size();
    QCoro::Task<> refreshing = sessionRefreshVideo(window, sessionId, currentDisplay, displayCount);
    co_await alive(std::move(refreshing));
  }
  QCoro::Task<> recording = platformFFI(window).ffiBind().sessionRecordScreen(sessionId, start);
  co_await alive(std::move(recording));
}

void ElevationModel::onPeerInfo(const PeerInfo& pi) {
  // Elevation is offered for a Windows peer whose SAS is not enabled.
  canElevate = pi.platform == "Windows" && !pi.sasEnabled;
  portableServiceRunning = false;
}

}  // namespace models
