#pragma once
// FfiModel: the session's view of its peer (peer info, permissions, connection kind, the waiting-for-image
// state) and the dispatcher of its events.
#include <QRectF>
#include <QUuid>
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
class FfiModel;

// Touch virtual-mouse settings of the session; nothing on the desktop reads them.
struct VirtualMouseMode {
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

  CachedPeerData cachedPeerData;
  std::unique_ptr<PeerInfo> pi = std::make_unique<PeerInfo>();
  std::optional<int> _userSelectedDisplay;
  std::optional<int> _pendingRestoreDisplay;
  Timer _pendingRestoreTimer;
  std::optional<QRectF> _shownRect;
  // The same map object as cachedPeerData.permissions.
  std::shared_ptr<PermissionMap> _permissions;
  std::optional<bool> _secure;
  std::optional<bool> _direct;
  bool _touchMode = false;
  std::unique_ptr<VirtualMouseMode> virtualMouseMode;
  Timer _retryTimer;
  Timer _restartTimer;
  int _retryDelaySeconds = 1;
  bool _viewOnly = false;
  bool _showMyCursor = false;
  std::weak_ptr<FFI> parent;
  QUuid sessionId;
  engine::Observable<bool> waitingDialogShown{true};
  Timer _waitingDialogTimer;
  engine::Observable<bool> waitingForFirstImage{true};
  bool _waitingAfterTextureSwitch = false;
  Timer screenshotTimer;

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

  QCoro::Task<> handleMsgBox(Event event, QUuid sessionId);
  QCoro::Task<> updatePrivacyMode(QUuid sessionId, std::string peerId);
  void setConnectionType(const std::string& peerId, bool secure, bool direct, const std::string& streamType);
  QCoro::Task<> handlePeerInfo(Event event, std::string peerId, bool isCache);
  QCoro::Task<> handleCursorData(Event event);
  void updateLastCursorId(const Event& event);
  void handleCursorId(const Event& event);
  QCoro::Task<> handleCachedPeerData(CachedPeerData data, std::string peerId);

 private:
  engine::Engine& window_;
};

}  // namespace models
