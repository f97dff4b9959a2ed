/*
 * Keeps one window's fullscreen, maximized, border and tab bar values in step, and caches the
 * input source and the last resolution choices. A fullscreen change updates the derived values
 * first and then, if asked, tells the native window.
 */
#include "models/state_model.h"

#include <QDebug>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/platform_model.h"

namespace state_model {

StateGlobal& stateGlobal(engine::Engine& window) { return window.global<StateGlobal>(); }

// Setting the present value again does nothing, so no second native call goes out.
void StateGlobal::setFullscreen(bool value, bool procWnd) {
  if (fullscreen.get() == value) return;
  fullscreen.set(value);
  showTabBar.set(!value);
  procFullscreenNative(procWnd);
}

// Must run after fullscreen is set, because the edge, the border and the native call are taken
// from it.
void StateGlobal::procFullscreenNative(bool procWnd) {
  double size = refreshResizeEdgeSize();
  qInfo().noquote() << "fullscreen: " << fullscreen.get() << ", resizeEdgeSize: " << size;
  windowBorderWidth.set(fullscreen.get() ? 0.0 : consts::kWindowBorderWidth);
  if (procWnd) {
    // A windowId still at its initial -1 is sent as 0.
    engine::MethodChannel(window_.appMessenger(), engine::channels::kMultiWindow)
        .invokeMethod("setFullScreen", engine::makeMap({{"windowId", windowId < 0 ? 0 : windowId},
                                                        {"isFullScreen", fullscreen.get()}}));
  }
}

double StateGlobal::refreshResizeEdgeSize() {
  double size = fullscreen.get() || isMaximized.get() ? 0.0 : consts::kResizeEdgeSize;
  resizeEdgeSize.set(size);
  return size;
}

void StateGlobal::setMaximized(bool value) {
  // While fullscreen, isMaximized keeps its earlier value, so leaving fullscreen in a maximized
  // window still gives a resize edge of 0.
  if (fullscreen.get()) return;
  if (isMaximized.get() == value) return;
  isMaximized.set(value);
  refreshResizeEdgeSize();
}

std::string StateGlobal::getInputSource(bool force) {
  if (!force && !inputSource.empty()) return inputSource;
  inputSource = models::platformFFI(window_).ffiBind().mainGetInputSource();
  return inputSource;
}

QCoro::Task<> StateGlobal::setInputSource(QUuid sessionId, std::string value) {
  auto alive = engine::guard(window_);
  co_await alive(models::platformFFI(window_).ffiBind().mainSetInputSource(sessionId, value));
  // Reads the source back instead of storing value, so the cache holds what is reported after the
  // change.
  inputSource = models::platformFFI(window_).ffiBind().mainGetInputSource();
}

// An unknown peer, an unknown display and a stored empty value all give none. Using find keeps
// lookups from adding entries.
std::optional<std::string> StateGlobal::getLastResolutionGroupValue(const std::string& peerId, int display) const {
  auto peer = lastResolutionGroupValues.find(peerId);
  if (peer == lastResolutionGroupValues.end()) return std::nullopt;
  auto entry = peer->second.find(display);
  return entry == peer->second.end() ? std::nullopt : entry->second;
}

void StateGlobal::setLastResolutionGroupValue(const std::string& peerId, int display, std::optional<std::string> value) {
  lastResolutionGroupValues[peerId][display] = std::move(value);
}

void StateGlobal::resetLastResolutionGroupValues(const std::string& peerId) { lastResolutionGroupValues[peerId].clear(); }

}  // namespace state_model
