#pragma once
// RelativeMouseModel: relative mouse mode of one session, where the peer gets motion instead of positions.
// On this platform the launcher locks the pointer and reports raw deltas over the host channel; without that
// native hold, pointer moves over the image are turned into whole-pixel steps sent every 16 ms.
#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/timers.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"
#include "models/key_event.h"
#include "models/pointer_event.h"
#include "utils/relative_mouse_accumulator.h"

namespace engine {
class Engine;
}

namespace models {

using utils::RelativeMouseAccumulator;
using utils::RelativeMouseDelta;

class RelativeMouseModel {
 public:
  struct Callbacks {
    std::function<bool()> keyboardPerm;
    std::function<bool()> isViewCamera;
    std::function<std::string()> peerVersion;
    std::function<std::optional<std::string>()> peerPlatform;
    std::function<void(nlohmann::json&)> modify;
    std::function<bool()> getPointerInsideImage;
    std::function<void(bool)> setPointerInsideImage;
  };

  RelativeMouseModel(engine::Engine& window, QUuid sessionId, std::shared_ptr<engine::Observable<bool>> enabled,
                     Callbacks callbacks);

  const QUuid sessionId;
  const std::shared_ptr<engine::Observable<bool>> enabled;
  const Callbacks callbacks;
  std::function<void()> onDisabled;  // the mode-ended callback

  RelativeMouseAccumulator accumulator;
  std::optional<QPointF> pointerLockCenterLocal;
  std::optional<QPointF> pointerLockCenterScreen;
  std::optional<QPointF> pointerRegionTopLeftGlobal;
  std::optional<QPointF> lastLocalPosition;
  bool recentering = false;
  int enableRequestNumber = 0;
  int pendingDx = 0;
  int pendingDy = 0;
  std::unique_ptr<common::OneShotTimer> flushTimer;
  std::optional<QSizeF> imageWidgetSize;
  bool skipNextMove = false;
  bool disposed = false;

  // Takes the window's host channel and routes the launcher's deltas to the native holder; once per window.
  static void initHostChannel(engine::Engine& window);
  bool isNativeHolder() const;
  bool isSupported() const;
  // Switching on gives true once the request has started; the mode turns on when the launcher agrees.
  bool setRelativeMouseMode(bool on);
  // The exit shortcut (Command+G while on); true when it took the key.
  bool handleKeyEvent(const KeyEvent& event, bool alt, bool command, bool ctrl);
  bool handleRawKeyEvent(const RawKeyEvent& event);
  void onEnterOrLeaveImage(bool enter);
  void onWindowBlur();
  void onWindowFocus();
  void updateImageWidgetSize(QSizeF size);
  QCoro::Task<> updatePointerLockCenter();

  // The pointer-event path: true when relative mode took the move (position relative to the image).
  bool handleRelativeMouseMove(QPointF localPosition);
  void sendRelativeMouseMove(double dx, double dy);
  void updatePointerRegionTopLeftGlobal(const PointerEvent& event);
  QCoro::Task<> sendRelativeMouseButton(nlohmann::json record);
  static double _calculateEdgeThreshold(QSizeF size);

  // Once: leaves the mode, native lock included, and runs then forgets the mode-ended callback.
  void dispose();

 private:
  QCoro::Task<> _requestNativeMode(int request);
  QCoro::Task<bool> _enableNativeRelativeMouseMode();
  void _completeEnableRelativeMouseMode();
  void _onNativeMouseDelta(int64_t dx, int64_t dy);
  bool _handleExitShortcut(bool alt, bool command, bool ctrl, bool keyDown, uint64_t logicalKey);
  void _performCleanupCore();
  void _disableWithCleanup();
  void _resetState();
  void _disableNativeRelativeMouseMode();
  QCoro::Task<> _flushPendingDelta();
  void _recenterIfNearEdge();
  QCoro::Task<> _recenterMouse();
  void _ensurePointerLockEngaged();
  QCoro::Task<> _engageLock();
  // Returns false when nothing was sent.
  QCoro::Task<bool> _sendMouseMessageToSession(nlohmann::json message, bool bypassKeyboardPerm,
                                                bool disableRelativeOnError);

  // A guard over this model and its window for its coroutines, safe to make after the window went.
  engine::LifetimeGuard guardModel() const;

  engine::Engine& window_;
  const engine::LifetimeGuard windowGuard_ = engine::guard(window_);
  bool engaging_ = false;
  // What the window's native-mode holder and pending work refer to; it ends with the model.
  const std::shared_ptr<RelativeMouseModel*> handle_ = std::make_shared<RelativeMouseModel*>(this);
};

}  // namespace models
