#pragma once
// InputModel: the local user's keys, mouse, trackpad and touch into the session's input operations.
#include <QPointF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/relative_mouse_model.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

class InputModel {
 public:
  InputModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId);
  ~InputModel();

  std::weak_ptr<FFI> parent;
  std::string keyboardMode;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool command = false;
  int trackpadSpeed = 100;
  double trackpadSpeedFactor = 1.0;
  bool pointerInsideImage = false;
  engine::Observable<bool> isPhysicalMouse{false};
  const std::shared_ptr<engine::Observable<bool>> relativeMouseMode =
      std::make_shared<engine::Observable<bool>>(false);
  std::unique_ptr<RelativeMouseModel> _relativeMouse;
  std::function<void()> onRelativeMouseModeDisabled;  // the relative-mode-ended callback
  QUuid sessionId;
  // The soft keyboard's input switch: its text reaches the session only while on.
  bool isKeyboardInputEnabled = true;

  bool keyboardPerm() const;
  bool isViewCamera() const;
  std::optional<std::string> peerPlatform() const;
  // Adds "ctrl", "shift", "alt", "command" = "true" for the modifiers held.
  void modify(nlohmann::json& event) const;
  void resetModifiers();
  bool isRelativeMouseMode() const { return relativeMouseMode->get(); }
  // The pointer lock itself comes with relative mouse mode.
  void setRelativeMouseMode(bool on) { relativeMouseMode->set(on); }
  void exitRelativeMouseModeWithKeyRelease() {
    setRelativeMouseMode(false);
    resetModifiers();
  }
  void updatePointerLockCenter() {}
  // Re-reads the session's keyboard mode.
  QCoro::Task<> updateKeyboardMode();
  void moveMouse(double x, double y);
  QCoro::Task<> updateTrackpadSpeed();
  void disposeRelativeMouseMode();
  void disposeSideButtonTracking();

 private:
  engine::Engine& window_;
  engine::Subscription relativeModeWatcher_;
};

// The input model of the window's session under the pointer, if any.
struct PointerInputModel {
  InputModel* model = nullptr;
};

}  // namespace models
