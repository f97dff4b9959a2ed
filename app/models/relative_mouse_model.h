#pragma once
// RelativeMouseModel: relative mouse mode of one session, where the peer gets motion instead of positions.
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
#include "engine/reactive.h"
#include "models/key_event.h"

namespace engine {
class Engine;
}

namespace models {

// Fractional motion not yet sent.
struct RelativeMouseAccumulator {
  double x = 0;
  double y = 0;
  void reset() { x = y = 0; }
};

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

  bool isNativeHolder() const;
  // The exit shortcut (Command+G while on); true when it took the key.
  bool handleKeyEvent(const KeyEvent& event, bool alt, bool command, bool ctrl);
  bool handleRawKeyEvent(const RawKeyEvent& event);
  void onEnterOrLeaveImage(bool enter);
  // Once: leaves the mode, native lock included, and runs then forgets the mode-ended callback.
  void dispose();

 private:
  bool _handleExitShortcut(bool alt, bool command, bool ctrl, bool keyDown, uint64_t logicalKey);
  void _performCleanupCore();
  void _disableWithCleanup();
  void _resetState();
  void _disableNativeRelativeMouseMode();
  // Returns false when nothing was sent.
  QCoro::Task<bool> _sendMouseMessageToSession(nlohmann::json message, bool bypassKeyboardPerm,
                                                bool disableRelativeOnError);

  engine::Engine& window_;
  // What the window's native-mode holder refers to; it ends with the model.
  const std::shared_ptr<RelativeMouseModel*> handle_ = std::make_shared<RelativeMouseModel*>(this);
};

}  // namespace models
