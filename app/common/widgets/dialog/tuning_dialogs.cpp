/*
 * Opens two boxes that tune a running session, one for custom image quality and frame rate, the
 * other for trackpad speed. The quality box reads the stored values, corrects them and then sends
 * every change at once through one sender shared by its callbacks and its Close button. The
 * trackpad box works the other way: the widget edits a shared value, and only Close applies it.
 * Both Close buttons spawn a coroutine that finishes the sending before it dismisses the session's
 * dialogs.
 */
#include "common/widgets/dialog/tuning_dialogs.h"

#include <QDebug>
#include <QPointer>
#include <cmath>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/shared_state.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

constexpr int kBoxWidth = 400;

// Accepts the text only if all of it is a finite number: "30" passes, while "30fps" fails the
// length test, "inf" fails the finite test, and text that std::stod cannot read or represent ends
// in the catch.
std::optional<double> decimal(const std::string& text) {
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && std::isfinite(value)) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string shownValue(const std::optional<double>& value) {
  return value ? QString::number(*value).toStdString() : std::string("null");
}

bool isDirect(engine::Engine& window, const std::string& peerId) {
  try {
    return shared_state::ConnectionTypeState::find(window, peerId).direct.get().empty();
  } catch (const std::exception&) {
    // A peer whose connection type cannot be found counts as not direct, so the limits for a
    // public server apply to it.
    return false;
  }
}

// Close of the quality box: the initial values not sent yet, then the session's dialogs go.
QCoro::Task<> closeQualityBox(std::shared_ptr<CustomQualitySender> sender,
                              QPointer<common::OverlayDialogManager> manager) {
  if (!manager) co_return;
  auto alive = engine::guard(manager.data());
  // With no new values, send only delivers the initial ones still outstanding, so closing an
  // untouched box stores what it showed.
  co_await alive(sender->send(std::nullopt, std::nullopt));
  manager->dismissAll();
}

// Close of the trackpad box: a changed speed is applied and read back, then the session's dialogs go.
QCoro::Task<> closeTrackpadBox(std::weak_ptr<models::FFI> weak, QUuid sessionId,
                               std::shared_ptr<TrackpadSpeedChoice> choice) {
  // The box holds the session weakly; from here on this strong pointer keeps it alive across the
  // awaits, and with it the source of the window and manager references. If the session is already
  // gone there is nothing to apply.
  std::shared_ptr<models::FFI> session = weak.lock();
  if (!session) co_return;
  engine::Engine& window = session->window();
  common::OverlayDialogManager& manager = session->dialogManager();
  auto alive = engine::guard(window, &manager, session);
  if (choice->shouldApply()) {
    co_await alive(models::platformFFI(window).ffiBind().sessionSetTrackpadSpeed(sessionId, choice->value->value));
    // Must follow the set call, so that the input model picks up the new speed and not the old
    // one.
    co_await alive(session->inputModel->updateTrackpadSpeed());
  }
  manager.dismissAll();
}

}  // namespace

CustomQualityStart customQualityStart(const std::optional<std::vector<int32_t>>& quality,
                                      const std::optional<std::string>& fps, bool showFps, bool wideQuality) {
  CustomQualityStart start{.showFps = showFps, .wideQuality = wideQuality};
  // Only the first element counts; an absent or empty list leaves the default of 50.
  if (quality && !quality->empty()) start.quality = quality->front();
  // A stored 150 stays 150 with the wide range and becomes 50 without it.
  if (start.quality < 10 || start.quality > (wideQuality ? 2000 : 100)) start.quality = 50;
  const std::optional<double> rate = fps ? decimal(*fps) : std::nullopt;
  start.fps = rate ? static_cast<int>(std::trunc(*rate)) : 30;
  // The range test uses the value before truncation: "29.9" gives 29, but "120.5" gives 30
  // although it would truncate to 120.
  if (!rate || *rate < 5 || *rate > 120) start.fps = 30;
  return start;
}

CustomQualitySender::CustomQualitySender(engine::Engine& window, QUuid sessionId, CustomQualityStart start)
    : window_(window), sessionId_(sessionId), start_(start) {}

// Sends the given values first and then the initial ones not covered yet. With a start of 50 and
// 30, send(80, nullopt) sends quality 80 and then frame rate 30; a later send(nullopt, 60) sends
// only 60. The initial frame rate is left out when its row is hidden.
QCoro::Task<> CustomQualitySender::send(std::optional<double> quality, std::optional<double> fps) {
  auto alive = engine::guard(window_);
  qInfo().noquote() << QString::fromStdString("setCustomValues quality:" + shownValue(quality) +
                                              ", fps:" + shownValue(fps));
  auto& core = models::platformFFI(window_).ffiBind();
  const QUuid session = sessionId_;
  if (quality) {
    // Each flag is set before its await, because another send may start during the wait; it would
    // otherwise send the initial value after this newer one.
    qualitySent_ = true;
    co_await alive(core.sessionSetCustomImageQuality(session, static_cast<int32_t>(std::trunc(*quality))));
  }
  if (fps) {
    fpsSent_ = true;
    co_await alive(core.sessionSetCustomFps(session, static_cast<int32_t>(std::trunc(*fps))));
  }
  if (!qualitySent_) {
    qualitySent_ = true;
    co_await alive(core.sessionSetCustomImageQuality(session, start_.quality));
  }
  if (start_.showFps && !fpsSent_) {
    fpsSent_ = true;
    co_await alive(core.sessionSetCustomFps(session, start_.fps));
  }
}

QCoro::Task<> customImageQualityDialog(QUuid sessionId, std::string peerId, std::shared_ptr<models::FFI> ffi) {
  if (!ffi) co_return;
  engine::Engine& window = ffi->window();
  common::OverlayDialogManager& dialogs = ffi->dialogManager();
  auto alive = engine::guard(window, &dialogs, ffi);
  auto& core = models::platformFFI(window).ffiBind();
  const bool direct = isDirect(window, peerId);
  const std::string version = ffi->ffiModel->pi->version;
  const bool publicFirst = co_await alive(core.mainIsUsingPublicServer());
  // The two limits have different version bounds. On a private server a peer with version 1.2.1
  // gets the frame rate row, but its quality stays within 100.
  const bool hideFps = (publicFirst && !direct) || common::versionCmp(window, version, "1.2.0") < 0;
  const bool publicAgain = co_await alive(core.mainIsUsingPublicServer());
  const bool limited = (publicAgain && !direct) || common::versionCmp(window, version, "1.2.2") < 0;
  const std::optional<std::vector<int32_t>> quality = co_await alive(core.sessionGetCustomImageQuality(sessionId));
  const std::optional<std::string> fps = co_await alive(core.sessionGetOption(sessionId, "custom-fps"));
  const CustomQualityStart start = customQualityStart(quality, fps, !hideFps, !limited);
  // One sender per showing: its flags record what this box has already sent, so the callbacks and
  // the Close button must share it.
  auto sender = std::make_shared<CustomQualitySender>(window, sessionId, start);
  engine::Engine* w = &window;
  QPointer<common::OverlayDialogManager> manager = &dialogs;
  setting_widgets::CustomImageQualityOptions options{
      .qualityValue = static_cast<double>(start.quality),
      .fpsValue = static_cast<double>(start.fps),
      .onQualityChanged = [sender](double value) { engine::spawn(sender->send(value, std::nullopt)); },
      .onFpsChanged = [sender](double value) { engine::spawn(sender->send(std::nullopt, value)); },
      .showFpsRow = start.showFps,
      .allowWideQuality = start.wideQuality};
  common::msgBoxCommon(
      dialogs, "Custom Image Quality",
      [w, options] {
        QWidget* widget = setting_widgets::customImageQualityWidget(*w, options);
        widget->setMinimumWidth(kBoxWidth);
        return widget;
      },
      {[w, sender, manager] {
        return common::dialogButton(*w, "Close", [sender, manager] { engine::spawn(closeQualityBox(sender, manager)); });
      }});
}

bool TrackpadSpeedChoice::shouldApply() const {
  const int v = value->value;
  // With an initial 100, choosing 150 applies; 100 is unchanged, and 5 or 1001 is out of range, so
  // Close then only dismisses the box.
  return v >= 10 && v <= 1000 && v != initial;
}

QCoro::Task<> trackpadSpeedDialog(QUuid sessionId, std::shared_ptr<models::FFI> ffi) {
  if (!ffi) co_return;
  engine::Engine* w = &ffi->window();
  const int initial = ffi->inputModel->trackpadSpeedPercent;
  auto choice = std::make_shared<TrackpadSpeedChoice>(
      TrackpadSpeedChoice{initial, std::make_shared<setting_widgets::SimpleWrapper<int>>(initial)});
  // Weak, so an open box does not keep a finished session alive.
  std::weak_ptr<models::FFI> weak = ffi;
  common::msgBoxCommon(
      ffi->dialogManager(), "Trackpad speed",
      [choice] {
        // The widget gets the same wrapper that shouldApply reads on Close; a copy of the number
        // would hide the user's change.
        auto widget = new setting_widgets::TrackpadSpeedWidget(choice->value, std::nullopt);
        widget->setMinimumWidth(kBoxWidth);
        return widget;
      },
      {[w, weak, sessionId, choice] {
        return common::dialogButton(*w, "Close",
                                    [weak, sessionId, choice] { engine::spawn(closeTrackpadBox(weak, sessionId, choice)); });
      }});
  co_return;
}

}  // namespace dialog
