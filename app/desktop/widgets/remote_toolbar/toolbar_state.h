#pragma once
// ToolbarState: one session tab's toolbar flags. The pin is one setting for every session of the user; the
// collapsed and hidden flags are the session's toggles, read once and flipped with the core.
#include <QUuid>
#include <memory>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

// Held by shared_ptr: its coroutines end when the last holder lets it go.
class ToolbarState : public std::enable_shared_from_this<ToolbarState> {
 public:
  static constexpr const char* kPinOption = "remoteMenubarState";

  // Reads the stored pin; a bad text leaves it off.
  explicit ToolbarState(engine::Engine& window);

  engine::Observable<bool> collapse{false};
  engine::Observable<bool> hide{false};
  engine::Observable<bool> initialized{false};
  bool pin() const { return pin_.get(); }
  const engine::Observable<bool>& pinValue() const { return pin_; }

  QCoro::Task<> switchPin();
  // Flips the session's toggle in the core (not awaited) and the flag here.
  void switchHide(const QUuid& sessionId);
  // Flips the flag here and stores the new state as the session's toggle, whatever it held before (an
  // auto-hide collapses without storing); switches in quick succession store the last one.
  void switchCollapse(const QUuid& sessionId);
  // Reads both toggles once; a failed read still marks the state initialised and throws on.
  QCoro::Task<> init(QUuid sessionId);

 private:
  QCoro::Task<> storeCollapse(QUuid sessionId);

  engine::Engine& window_;
  engine::Observable<bool> pin_{false};
  bool initializing_ = false;
  bool storingCollapse_ = false;
};

}  // namespace desktop
