/*
 * Declares the per-session model that event handlers write to and that observers read through a
 * change notifier and two observables. Events enter through the dispatcher from
 * startEventListener() or, for a cached session, through handleCachedPeerData(), and both kinds of
 * input are JSON. clear() returns the peer info, permissions, connection kind and timers to their
 * empty state but leaves the view settings, the retry delay and the observables alone. Coroutines
 * take their arguments by value, since a reference could dangle once the caller has gone on.
 */
#pragma once
// FfiModel: the session's view of its peer (peer info, permissions, connection kind, the waiting-for-image
// state) and the dispatcher of its events.
#include <QRectF>
#include <QUuid>
#include <chrono>
#include <vector>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/timers.h"
#include "engine/reactive.h"
#include "models/cached_peer_data.h"
#include "models/peer_info.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;
// Named ahead of its definition because VirtualMouseMode below holds a reference to it.
class FfiModel;

// Touch virtual-mouse settings of the session; nothing on the desktop reads them.
struct VirtualMouseMode {
  // The model owns this object through a unique_ptr and passes itself in, so the reference lasts
  // as long as the object does.
  explicit VirtualMouseMode(FfiModel& model) : model(model) {}
  bool showVirtualMouse = false;
  bool showVirtualJoystick = false;
  double virtualMouseScale = 1.0;
  FfiModel& model;
};

class FfiModel : public engine::ChangeNotifier {
 public:
  using Event = nlohmann::json;
  using Dispatcher = std::function<QCoro::Task<>(Event event)>;
  using Timer = std::unique_ptr<common::OneShotTimer>;

  FfiModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId);

  // Has to stay declared above _permissions: members are built in declaration order, and the
  // constructor takes the map pointer from here.
  CachedPeerData cachedPeerData;
  // clear() puts a new object here, so a reference into the old peer info must not be kept across
  // it.
  std::unique_ptr<PeerInfo> pi = std::make_unique<PeerInfo>();
  std::optional<int> _userSelectedDisplay;
  // Set aside together with _pendingRestoreTimer; _cancelPendingMonitorRestore() drops both, so
  // neither is left without the other.
  std::optional<int> _pendingRestoreDisplay;
  Timer _pendingRestoreTimer;
  std::optional<QRectF> _shownRect;
  // The same map object as cachedPeerData.permissions.
  std::shared_ptr<PermissionMap> _permissions;
  // Three states: empty means the connection kind is not known, which differs from a known false.
  // The same holds for _direct.
  std::optional<bool> _secure;
  std::optional<bool> _direct;
  bool _touchMode = false;
  std::unique_ptr<VirtualMouseMode> virtualMouseMode;
  Timer _retryTimer;
  Timer _restartTimer;
  // In seconds, while _offlineSince below is in milliseconds. clear() resets neither of them.
  int _retryDelaySeconds = 1;
  std::optional<std::chrono::milliseconds> _offlineSince;
  bool _viewOnly = false;
  bool _showMyCursor = false;
  // Weak, so the model does not keep its session alive; it has to be locked before use and may
  // yield null.
  std::weak_ptr<FFI> parent;
  // Assigned in the constructor's body, after clear(), and not touched by clear() itself.
  QUuid sessionId;
  engine::Observable<bool> waitingDialogShown{true};
  Timer _waitingDialogTimer;
  // Starts as true, like waitingDialogShown, because a new session has no image yet.
  engine::Observable<bool> waitingForFirstImage{true};
  bool _waitingAfterTextureSwitch = false;
  Timer screenshotTimer;

  // Empties the permission map in place, so the cache's permissions go too. Afterwards keyboard()
  // returns true, since a missing entry counts as granted.
  void clear();
  // The "keyboard" permission is not false.
  bool keyboard() const;
  bool viewOnly() const { return _viewOnly; }
  bool showMyCursor() const { return _showMyCursor; }
  // Empties the permissions and copies the given ones in; the map object stays the one the cache holds.
  void setPermissions(const PermissionMap& permissions);
  void _cancelPendingMonitorRestore();

  // The dispatcher of the session's events.
  Dispatcher startEventListener(QUuid sessionId, std::string peerId);
  void updateEventListener(QUuid sessionId, std::string peerId);

  // Peer info and displays.
  QCoro::Task<> handlePeerInfo(Event event, std::string peerId, bool isCache);
  QCoro::Task<> handleSyncPeerInfo(Event event, QUuid sessionId, std::string peerId);
  QCoro::Task<> handlePlatformAdditions(Event event);
  QCoro::Task<> handleFollowCurrentDisplay(Event event, QUuid sessionId, std::string peerId);
  // Takes references because it is no coroutine: the arguments outlive the call. Turning it into
  // one would need values instead.
  void handleSwitchDisplay(const Event& event, QUuid sessionId, const std::string& peerId);
  void handleResolutions(const Event& resolutions);
  static Display evtToDisplay(const Event& display);
  QCoro::Task<> updateCurDisplay(QUuid sessionId, bool updateCursorPos = false);
  void switchToNewDisplay(int display, QUuid sessionId, const std::string& peerId, bool updateCursorPos = false);
  std::optional<QRectF> displaysRect() const;
  std::optional<QRectF> globalDisplaysRect() const;
  std::optional<QRectF> _getDisplaysRect(const std::vector<Display>& displays, bool useDisplayScale) const;
  QCoro::Task<> tryUseAllMyDisplaysForTheRemoteSession(std::string peerId);
  QCoro::Task<> checkDesktopKeyboardMode();
  // An exact, case-sensitive comparison: "android" would not match.
  bool isPeerAndroid() const { return pi->platform == "Android"; }
  bool isPeerLinux() const { return pi->platform == "Linux"; }
  bool isOriginalResolution() const;
  bool isOriginalResolutionSet() const;
  bool isVirtualDisplayResolution() const;
  bool touchMode() const { return _touchMode; }

  // Message boxes and connection notices.
  QCoro::Task<> handleMsgBox(Event event, QUuid sessionId);
  QCoro::Task<> showMsgBox(QUuid sessionId, std::string type, std::string title, std::string text, std::string link,
                           bool hasRetry);
  bool shouldAutoRetryOnOffline(const std::string& type, const std::string& title, const std::string& text);
  void showPrivacyFailedDialog(QUuid sessionId, std::string type, std::string title, std::string text,
                               std::string link, bool hasRetry);
  QCoro::Task<> showRelayHintDialog(QUuid sessionId, std::string type, std::string title, std::string text);
  void showConnectedWaitingForImage(QUuid sessionId, const std::string& type, const std::string& title,
                                    const std::string& text);
  void reconnect(QUuid sessionId, bool forceRelay);
  void handleToast(const Event& event);
  void cancelMsgBox(const Event& event, QUuid sessionId);
  void setConnectionType(const std::string& peerId, bool secure, bool direct, const std::string& streamType);
  void handleMultipleWindowsSession(const Event& event, QUuid sessionId);

  // Permissions, peer state and the other session events.
  void clearPermissions() { _permissions->clear(); }
  void updatePermission(const Event& event, const std::string& peerId);
  void updateBlockInputState(const Event& event, const std::string& peerId);
  QCoro::Task<> updatePrivacyMode(QUuid sessionId, std::string peerId);
  void _handlePortableServiceRunning(const Event& event);
  void onUrlSchemeReceived(const Event& event);
  void _handleSyncPeerOption(const Event& event, const std::string& peerId);
  void _handleUseTextureRender(const Event& event, QUuid sessionId);
  void setViewOnly(const std::string& peerId, bool viewOnly);
  void setShowMyCursor(bool show);
  QCoro::Task<> handleCursorData(Event event);
  void updateLastCursorId(const Event& event);
  void handleCursorId(const Event& event);
  QCoro::Task<> handleCachedPeerData(CachedPeerData data, std::string peerId);
  QCoro::Task<> _queryAuditGuid(std::string peerId);

  // The print job and screenshot prompts.
  void _handlePrinterRequest(const Event& event, QUuid sessionId);
  void _handleScreenshot(const Event& event, QUuid sessionId);

  engine::Engine& window() const { return window_; }

 private:
  // A plain reference without ownership: the engine must outlive the model.
  engine::Engine& window_;
};

}  // namespace models
