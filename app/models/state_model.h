/*
 * Holds the values that describe one window, many of them observable so that its interface can
 * follow changes. Fullscreen and maximized are the inputs, and the setters derive the tab bar,
 * edge and border values from them, so writing those observables directly would bypass that step.
 * The object keeps a reference to its engine and must not be used after the engine is gone.
 */
#pragma once
// StateGlobal: the window-wide observable state of one window engine.
#include <map>
#include <optional>
#include <string>

#include <QUuid>
#include <qcoro/qcorotask.h>

#include "consts/consts.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace state_model {

class StateGlobal {
 public:
  explicit StateGlobal(engine::Engine& window) : window_(window) {}

  int64_t windowId = -1;
  engine::Observable<bool> fullscreen{false};
  bool isMinimized = false;
  engine::Observable<bool> isMaximized{false};
  engine::Observable<bool> showTabBar{true};
  // Zero while the window is fullscreen or maximized, once refreshResizeEdgeSize has run.
  engine::Observable<double> resizeEdgeSize{consts::kResizeEdgeSize};
  engine::Observable<double> windowBorderWidth{consts::kWindowBorderWidth};
  engine::Observable<consts::SvcStatus> svcStatus{consts::SvcStatus::notReady};
  // Incoming video connections, as the status bar last read them.
  engine::Observable<int> videoConnCount{0};
  engine::Observable<bool> isFocused{false};
  engine::Observable<std::string> updateUrl{""};
  // Empty means not read yet; getInputSource then fetches it.
  std::string inputSource;
  engine::ObservableMap<std::string, bool> relativeMouseModeState;
  // Keyed by peer id, then by display number.
  std::map<std::string, std::map<int, std::optional<std::string>>> lastResolutionGroupValues;
  engine::Observable<bool> isPortrait{false};
  engine::Observable<int> settingsBlockCount{0};

  // With procWnd false the observables change but the native window is not told.
  void setFullscreen(bool value, bool procWnd = true);
  void setMaximized(bool value);
  double refreshResizeEdgeSize();
  double tabBarHeight() const { return fullscreen.get() ? 0 : consts::kTabBarHeight; }

  std::string getInputSource(bool force = false);
  QCoro::Task<> setInputSource(QUuid sessionId, std::string value);

  std::optional<std::string> getLastResolutionGroupValue(const std::string& peerId, int display) const;
  void setLastResolutionGroupValue(const std::string& peerId, int display, std::optional<std::string> value);
  void resetLastResolutionGroupValues(const std::string& peerId);

 private:
  void procFullscreenNative(bool procWnd);
  engine::Engine& window_;
};

// The window's StateGlobal, made at first use.
StateGlobal& stateGlobal(engine::Engine& window);

}  // namespace state_model
