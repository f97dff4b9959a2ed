#pragma once
// KestrioMultiWindowManager: the main window's registry of session sub-windows. It routes a new session into
// a tab of an existing window, a hidden window kept for reuse or a new window, keeps which windows are shown,
// and closes the sub-windows when the application ends. Every window has one; only the main window's fills
// its lists.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "consts/consts.h"
#include "engine/encodable_value.h"

namespace engine {
class Engine;
class PeriodicTimer;
}  // namespace engine

namespace utils {

struct MultiWindowCallResult {
  engine::EncodableValue result;  // a truth value, a text or none
};

// A screen rectangle (left, top, right, bottom).
struct ScreenRect {
  double l = 0, t = 0, r = 0, b = 0;
};

// What a session request carries besides the peer id; absent values are not given.
struct SessionRequest {
  std::optional<std::string> password;
  std::optional<bool> forceRelay;
  std::optional<std::string> switchUuid;
  std::optional<bool> isRDP;
  std::optional<bool> isSharedPassword;
  std::optional<std::string> connToken;
};

// The window arguments of a session, keys in their fixed order.
nlohmann::ordered_json sessionArguments(consts::WindowType type, const std::string& peerId,
                                        const SessionRequest& request);
nlohmann::ordered_json terminalArguments(const std::string& peerId, const SessionRequest& request);

class KestrioMultiWindowManager {
 public:
  using Listener = std::function<QCoro::Task<>()>;
  explicit KestrioMultiWindowManager(engine::Engine& window);
  ~KestrioMultiWindowManager();

  std::vector<int64_t> activeWindows;
  std::vector<int64_t> inactiveWindows;
  std::vector<Listener> activeWindowListeners;
  std::vector<int64_t> remoteDesktopWindows;
  std::vector<int64_t> fileTransferWindows;
  std::vector<int64_t> viewCameraWindows;
  std::vector<int64_t> portForwardWindows;
  std::vector<int64_t> terminalWindows;

  QCoro::Task<MultiWindowCallResult> newRemoteDesktop(std::string peerId, SessionRequest request);
  QCoro::Task<MultiWindowCallResult> newFileTransfer(std::string peerId, SessionRequest request);
  QCoro::Task<MultiWindowCallResult> newViewCamera(std::string peerId, SessionRequest request);
  QCoro::Task<MultiWindowCallResult> newPortForward(std::string peerId, SessionRequest request);
  QCoro::Task<MultiWindowCallResult> newTerminal(std::string peerId, SessionRequest request);
  QCoro::Task<MultiWindowCallResult> newSession(consts::WindowType type, std::string method, std::string peerId,
                                                SessionRequest request);
  QCoro::Task<MultiWindowCallResult> _newSession(bool openInTabs, consts::WindowType type, std::string method,
                                                    std::string peerId, nlohmann::ordered_json arguments,
                                                    std::optional<ScreenRect> screenRect);
  QCoro::Task<int64_t> newSessionWindow(consts::WindowType type, std::string peerId, nlohmann::ordered_json arguments,
                                        bool withScreenRect);

  QCoro::Task<MultiWindowCallResult> call(consts::WindowType type, std::string method, engine::EncodableValue argument);

  QCoro::Task<> registerActiveWindow(int64_t windowId);
  QCoro::Task<> unregisterActiveWindow(int64_t windowId);
  QCoro::Task<> closeAllSubWindows();

  QCoro::Task<> moveTabToNewWindow(int64_t windowId, std::string peerId, std::string sessionId,
                                   consts::WindowType type);
  QCoro::Task<> openMonitorSession(int64_t windowId, std::string peerId, int display, int displayCount,
                                   std::optional<ScreenRect> screenRect, int windowTypeIndex);

  // Main window: the coordinates texts of the other shown remote windows.
  QCoro::Task<std::vector<std::string>> getOtherRemoteWindowCoords(int64_t windowId);
  // Sub-window: the main window's answer for this window, each entry a decoded JSON value.
  QCoro::Task<std::vector<nlohmann::json>> getOtherRemoteWindowCoordsFromMain();

  // The window ids of a kind: Main is always [0], Unknown always empty.
  std::vector<int64_t> findWindowsByType(consts::WindowType type) const;
  // A sub-window that has ended for good leaves every list at once; the listeners hear of it when it was shown.
  void forgetWindow(int64_t windowId);
  // Keeps sending "terminate" to the launcher; started once when the application ends.
  void startTerminating();

 private:
  std::vector<int64_t>* windowsOf(consts::WindowType type);
  QCoro::Task<> closeWindowsOf(consts::WindowType type);
  QCoro::Task<> notifyListeners();

  engine::Engine& window_;
  std::unique_ptr<engine::PeriodicTimer> terminating_;
};

// The window's manager.
KestrioMultiWindowManager& kestrioWinManager(engine::Engine& window);

}  // namespace utils

namespace common {
// The main window's listener: ends the application once no window is shown.
QCoro::Task<> onActiveWindowChanged(engine::Engine& window);
// Window titles by kind (the window's own kind unless overridden).
std::string getWindowName(engine::Engine& window, std::optional<consts::WindowType> overrideType);
std::string getWindowNameWithId(engine::Engine& window, const std::string& peerId,
                                std::optional<consts::WindowType> overrideType);
// The text of a tab chip: the alias or the peer id, with "@" and the peer's host name when it is not in it.
std::string getDesktopTabLabel(engine::Engine& window, const std::string& peerId, const std::string& alias);
}  // namespace common
