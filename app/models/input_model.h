#pragma once
// InputModel: the local user's keys, mouse, trackpad and touch into the session's input operations.
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/timers.h"
#include "engine/reactive.h"
#include "models/key_event.h"
#include "models/pointer_event.h"
#include "models/relative_mouse_model.h"
#include "models/remote_coords.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

// The local keyboard's lock keys; read at every key sent.
struct LockKeys {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;
};
// The lock modes of the keyboard where the application does not run on X11 (which has its indicators read at
// each key): all off, unless a test sets them.
LockKeys& lockKeys(engine::Engine& window);

// Button bits of a pointer event: 1 left, 2 right, 4 wheel, 8 back, 16 forward.
enum class MouseButtons { left, right, wheel, back, forward };
std::string mouseButtonsName(MouseButtons button);
// The name of one button bit; "" for none or several.
std::string buttonBitsName(int buttons);

// Where a point outside the remote display goes: dropped (the mouse) or clamped (the touch pointer).
enum class OutsideMode { drop, clamp };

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
  int trackpadSpeedPercent = 100;
  double trackpadSpeedFactor = 1.0;
  bool pointerInsideImage = false;
  engine::Observable<bool> lastPointerWasMouse{false};
  int lastButtons = 0;
  bool coordsPendingAfterDown = false;  // the next move gathers the other remote windows' coordinates
  std::vector<RemoteWindowCoords> otherWindowCoords;
  std::optional<QRectF> currentWindowFrame;
  const std::shared_ptr<engine::Observable<bool>> relativeMouseMode =
      std::make_shared<engine::Observable<bool>>(false);
  std::unique_ptr<RelativeMouseModel> _relativeMouse;
  std::function<void()> onRelativeMouseModeDisabled;  // the relative-mode-ended callback
  QUuid sessionId;
  // The soft keyboard's input switch: its text reaches the session only while on.
  bool isKeyboardInputEnabled = true;

  ToReleaseKeys toReleaseKeys;
  ToReleaseRawKeys toReleaseRawKeys;

  bool keyboardPerm() const;
  bool isViewOnly() const;
  bool isViewCamera() const;
  bool showMyCursor() const;
  std::optional<std::string> peerPlatform() const;
  // Adds "ctrl", "shift", "alt", "command" = "true" for the modifiers held.
  void modify(nlohmann::json& event) const;
  void resetModifiers();
  bool isRelativeMouseMode() const { return relativeMouseMode->get(); }
  bool setRelativeMouseMode(bool on) { return _relativeMouse->setRelativeMouseMode(on); }
  bool isRelativeMouseModeSupported() const { return _relativeMouse->isSupported(); }
  // The peer asked to leave the mode: every modifier is released there first.
  void exitRelativeMouseModeWithKeyRelease();
  void onWindowBlur() { _relativeMouse->onWindowBlur(); }
  void onWindowFocus() { _relativeMouse->onWindowFocus(); }
  void updateImageWidgetSize(QSizeF size) { _relativeMouse->updateImageWidgetSize(size); }
  void updatePointerLockCenter();

  // The key path: always handled.
  bool handleKeyEvent(const KeyEvent& event);
  void handleKeyDownEventModifiers(const KeyEvent& event);
  void handleKeyUpEventModifiers(const KeyEvent& event);
  void newKeyboardMode(const std::string& character, int usbHid, bool downOrUp);
  int _buildLockModes() const;
  // Sends one named key of the core's vocabulary.
  void inputKey(const std::string& name, bool down = false, bool press = true);
  // The raw path: always handled.
  bool handleRawKeyEvent(const RawKeyEvent& event);
  void mapKeyboardModeRaw(const RawKeyEvent& event);
  void legacyKeyboardModeRaw(const RawKeyEvent& event);
  void sendRawKey(const RawKeyEvent& event, bool down = false, bool press = false);
  void inputRawKey(const std::string& name, int platformCode, int positionCode, bool downOrUp);

  // The pointer handlers of the remote image.
  void onPointDownImage(const PointerEvent& event);
  void onPointUpImage(const PointerEvent& event);
  void onPointMoveImage(const PointerEvent& event);
  void onPointHoverImage(const PointerEvent& event);
  void onPointerSignalImage(const PointerEvent& event);
  void onPointerPanZoomStart(const PointerEvent& event);
  // The record {"buttons", "type"} of a pointer event; a move whose buttons changed becomes a press or release.
  nlohmann::json _getMouseEvent(const PointerEvent& event, const std::string& type);
  static QPointF _pointerPositionForRemoteCanvas(const PointerEvent& event) { return event.position; }
  // One press and release of a USB HID keyboard usage, 100 ms apart.
  QCoro::Task<> tapHidKey(int usage);
  QCoro::Task<> onMobilePower() { return tapHidKey(0x66); }
  QCoro::Task<> onMobileVolumeDown() { return tapHidKey(0x81); }
  QCoro::Task<> onMobileVolumeUp() { return tapHidKey(0x80); }

  // The other remote windows' coordinates, made relative to this window's frame, which it gives.
  QCoro::Task<std::optional<QRectF>> fillRemoteCoordsAndGetCurFrame(std::vector<RemoteWindowCoords>& list);
  // Reads the other remote windows' places and this window's frame into the model.
  QCoro::Task<> updateOtherWindowCoords();
  static const RemoteWindowCoords* findRemoteCoords(const std::vector<RemoteWindowCoords>& list, double x, double y);
  bool _isInCurrentWindow(double x, double y) const;

  // The pointer half. The event map carries "type" ("mousedown", "mouseup", "mousemove") and "buttons".
  std::optional<nlohmann::json> handleMouse(nlohmann::json event, QPointF position, bool edgeScroll = false,
                                            bool moveCanvas = true, bool onExit = false);
  std::optional<nlohmann::json> processEventToPeer(nlohmann::json& event, QPointF position, bool moveCanvas,
                                                   bool onExit = false, bool edgeScroll = false);
  std::optional<QPointF> handlePointerDevicePos(const std::string& kind, bool isMove, const std::string& type,
                                                double x, double y, const nlohmann::json& buttons = 1,
                                                bool edgeScroll = false, bool moveCanvas = true, bool onExit = false);
  std::optional<QPointF> _handlePointerDevicePos(const std::string& kind, const CanvasCoords& canvas,
                                                 const std::optional<QRectF>& rect, const std::string& type,
                                                 const nlohmann::json& buttons, double x, double y, bool onExit);
  static std::optional<QPointF> getPointInRemoteRect(OutsideMode mode, const std::optional<std::string>& platform,
                                                     const std::string& kind, const std::string& type,
                                                     const QRectF& rect, const nlohmann::json& buttons, double x,
                                                     double y);
  static QPointF setNearestEdge(const QRectF& rect, double x, double y);
  bool _checkPeerControlProtected(double x, double y);
  void refreshMousePos();
  void tryMoveEdgeOnExit(QPointF position);
  bool useEdgeScroll() const;
  QCoro::Task<> sendMouse(std::string type, MouseButtons button);
  QCoro::Task<> tap(MouseButtons button);
  QCoro::Task<> tapDown(MouseButtons button);
  QCoro::Task<> tapUp(MouseButtons button);
  void scroll(int y);
  void onMobileHome();
  QCoro::Task<> onMobileApps();
  void onMobileBack();
  void handlePointerEvent(const std::string& kind, QPointF position);
  void sendMobileRelativeMouseMove(double dx, double dy);
  QPointF relativeTouchRemainder{0, 0};
  // Two-finger trackpad scrolling and pinching; the pan delta is positive downwards.
  void onPointerPanZoomUpdate(QPointF panDelta, double scale);
  void onPointerPanZoomEnd(QPointF position);
  static QPointF _filterTrackpadDeltaAxis(QPointF delta);
  void _scheduleFling(double dx, double dy);
  void waitLastFlingDone();
  void enterOrLeave(bool enter);

  QPointF lastTrackpadDelta{0, 0};
  bool stopFling = true;
  bool flingRunning = false;
  std::unique_ptr<common::OneShotTimer> flingTimer;
  QPointF trackpadRemainder{0, 0};
  double lastPinchScale = 1.0;
  bool movedSinceEnter = false;
  QPointF lastPointerPosition{0, 0};
  int64_t lastWheelTime = 0;

  // Re-reads the session's keyboard mode.
  QCoro::Task<> updateKeyboardMode();
  void moveMouse(double x, double y);
  QCoro::Task<> updateTrackpadSpeed();
  void disposeRelativeMouseMode();
  void disposeSideButtonTracking();

 private:
  std::optional<QRectF> _remoteRect() const;
  void _sendTrackpad(int x, int y);
  void _sendPointer(const std::string& kind, const nlohmann::json& value, bool modified);
  void _flingStep(double dx, double dy);
  bool _blockedPointer(const PointerEvent& event) const;
  void _logPointerDown(const PointerEvent& event);
  std::chrono::steady_clock::time_point lastDownLog_{};
  engine::Engine& window_;
  engine::Subscription relativeModeWatcher_;
};

// The input model of the window's session under the pointer, if any.
struct PointerInputModel {
  InputModel* model = nullptr;
};

}  // namespace models
