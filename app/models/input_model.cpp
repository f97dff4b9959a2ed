/*
 * Ties the local input state to its session: the constructor gives the relative mouse helper
 * callbacks into this model, and a watcher copies changes of the shared relativeMouseMode
 * observable into the window-wide state under the session's id. The session is held weakly and
 * locked anew at each query, so a closed one reads as no permission, no camera view and no
 * platform. Keyboard mode and trackpad speed are fetched asynchronously and keep their previous
 * values until the answer arrives. disposeRelativeMouseMode undoes the helper, the watcher and the
 * state entry.
 */
#include "models/input_model.h"

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace models {

InputModel::InputModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : parent(std::move(parent)), sessionId(sessionId), window_(window) {
  RelativeMouseModel::Callbacks callbacks{
      [this] { return keyboardPerm(); },
      [this] { return isViewCamera(); },
      [this] {
        auto session = this->parent.lock();
        return session ? session->ffiModel->pi->version : std::string();
      },
      [this] { return peerPlatform(); },
      [this](nlohmann::json& event) { modify(event); },
      [this] { return pointerInsideImage; },
      [this](bool inside) { pointerInsideImage = inside; },
  };
  _relativeMouse = std::make_unique<RelativeMouseModel>(window, sessionId, relativeMouseMode, callbacks);
  // Looks the callback up when the mode ends, so it may be set after construction and cleared
  // again by disposeRelativeMouseMode.
  _relativeMouse->onDisabled = [this] {
    if (onRelativeMouseModeDisabled) onRelativeMouseModeDisabled();
  };
  relativeModeWatcher_ = relativeMouseMode->listen([this] {
    auto session = this->parent.lock();
    if (!session || session->id.empty()) return;
    state_model::stateGlobal(window_).relativeMouseModeState.set(session->id, relativeMouseMode->get());
  });
}

InputModel::~InputModel() = default;

bool InputModel::keyboardPerm() const {
  auto session = parent.lock();
  return session && session->ffiModel->keyboard();
}

bool InputModel::isViewCamera() const {
  auto session = parent.lock();
  return session && session->connType == ConnType::viewCamera;
}

bool InputModel::showMyCursor() const {
  auto session = parent.lock();
  return session && session->ffiModel->showMyCursor();
}

void InputModel::exitRelativeMouseModeWithKeyRelease() {
  if (!isRelativeMouseMode()) return;
  // With down and press both false the call is a release, the same pair legacyKeyboardModeRaw uses
  // for a key going up; the four modifier arguments are false too.
  for (const char* name : {"Control_L", "Control_R", "Alt_L", "Alt_R", "Shift_L", "Shift_R", "Meta_L", "Meta_R"})
    engine::spawn(platformFFI(window_).ffiBind().sessionInputKey(sessionId, name, false, false, false, false, false,
                                                                  false));
  resetModifiers();
  setRelativeMouseMode(false);
}

void InputModel::updatePointerLockCenter() { engine::spawn(_relativeMouse->updatePointerLockCenter()); }

std::optional<std::string> InputModel::peerPlatform() const {
  auto session = parent.lock();
  return session ? std::optional(session->ffiModel->pi->platform) : std::nullopt;
}

void InputModel::modify(nlohmann::json& event) const {
  if (ctrl) event["ctrl"] = "true";
  if (shift) event["shift"] = "true";
  if (alt) event["alt"] = "true";
  if (command) event["command"] = "true";
}

QCoro::Task<> InputModel::updateKeyboardMode() {
  auto alive = guardSession(parent).checked();
  const QUuid session = sessionId;
  const std::optional<std::string> mode =
      co_await alive(platformFFI(window_).ffiBind().sessionGetKeyboardMode(session));
  keyboardMode = mode.value_or("legacy");
}

void InputModel::resetModifiers() { shift = ctrl = alt = command = false; }

QCoro::Task<> InputModel::updateTrackpadSpeed() {
  auto alive = guardSession(parent).checked();
  const QUuid session = sessionId;
  const std::optional<int32_t> speed = co_await alive(platformFFI(window_).ffiBind().sessionGetTrackpadSpeed(session));
  trackpadSpeedPercent = speed.value_or(100);
  // A value outside 10 to 1000 is replaced by 100, not clamped: 5 gives factor 1.0, while 250
  // gives 2.5.
  if (trackpadSpeedPercent < 10 || trackpadSpeedPercent > 1000) trackpadSpeedPercent = 100;
  trackpadSpeedFactor = trackpadSpeedPercent / 100.0;
}

void InputModel::disposeRelativeMouseMode() {
  _relativeMouse->dispose();
  onRelativeMouseModeDisabled = nullptr;
  // Cancelled before the entry is removed; a later mode change would otherwise write it again.
  relativeModeWatcher_.cancel();
  auto session = parent.lock();
  if (session && !session->id.empty()) state_model::stateGlobal(window_).relativeMouseModeState.remove(session->id);
}

void InputModel::disposeSideButtonTracking() {
  PointerInputModel& under = window_.global<PointerInputModel>();
  // Another model may have taken the slot meanwhile; its pointer must stay.
  if (under.model == this) under.model = nullptr;
}

}  // namespace models
