#pragma once
// Remembered window frames (per window kind and, for remote and camera windows, per peer), the local
// screens, moving a session window onto a screen, and bringing a window to the front.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "consts/consts.h"
#include "utils/multi_window_manager.h"

namespace engine {
class Engine;
}

namespace common {

struct LastWindowPosition {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> offsetWidth;
  std::optional<double> offsetHeight;
  std::optional<bool> isMaximized;
  std::optional<bool> isFullscreen;

  nlohmann::ordered_json toJson() const;
  std::string toString() const { return toJson().dump(); }
  bool equals(const LastWindowPosition& other) const;
  // None for an empty text, one that is not JSON, or a key of the wrong type (a width written as an integer).
  static std::optional<LastWindowPosition> loadFromString(const std::string& text);
};

using utils::ScreenRect;

// "wm_", then "incoming_" or "outgoing_" in a one-way build.
std::string windowFramePrefix(engine::Engine& window);

QCoro::Task<> saveWindowPosition(engine::Engine& window, consts::WindowType kind, std::optional<int64_t> windowId,
                                 bool flush);
QCoro::Task<> restoreWindowPosition(engine::Engine& window, consts::WindowType kind, std::optional<int64_t> windowId,
                                    std::optional<std::string> peerId, std::optional<int> display);

// A hidden window reused for a new session: the peer's own saved frame when it has one; else the window opens
// where it was.
QCoro::Task<> restoreReusedWindowPosition(engine::Engine& window, consts::WindowType kind, int64_t windowId,
                                          std::string peerId);

// A new session window's frame: the size centred on the screen, fitted into its free area when larger.
QCoro::Task<> placeNewSessionWindow(engine::Engine& window, int64_t windowId, double width, double height);

QCoro::Task<std::vector<ScreenRect>> getScreenRectList(engine::Engine& window);
QCoro::Task<> tryMoveToScreenAndSetFullscreen(engine::Engine& window, std::optional<ScreenRect> rect);
QCoro::Task<> setNewConnectWindowFrame(engine::Engine& window, int64_t windowId, std::string peerId, int preSessionCount,
                                       consts::WindowType kind, std::optional<int> display,
                                       std::optional<ScreenRect> rect);
std::optional<ScreenRect> parseParamScreenRect(const nlohmann::json& params);

// No id: the main window; else that sub-window, and the main window is told it shows.
QCoro::Task<> windowOnTop(engine::Engine& window, std::optional<int64_t> windowId);

}  // namespace common
