/*
 * Resets a session's picture of its peer and replays cached peer data into it.
 * handleCachedPeerData() feeds the stored messages through the model's event handlers in a fixed
 * order: notice, privacy mode, connection kind, peer info, cursors. The permission map is shared
 * with the cache, so it is emptied and refilled in place, never replaced.
 */
#include "models/ffi_model.h"

#include <QDebug>

#include "common/shared_state.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace models {

// cachedPeerData is declared before _permissions, so its map exists when the pointer is taken from
// it; clear() then dereferences that pointer.
FfiModel::FfiModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : _permissions(cachedPeerData.permissions), parent(std::move(parent)), window_(window) {
  clear();
  this->sessionId = sessionId;
  virtualMouseMode = std::make_unique<VirtualMouseMode>(*this);
}

void FfiModel::clear() {
  pi = std::make_unique<PeerInfo>();
  _userSelectedDisplay.reset();
  _cancelPendingMonitorRestore();
  _secure.reset();
  _direct.reset();
  _retryTimer.reset();
  _restartTimer.reset();
  _permissions->clear();
  _waitingDialogTimer.reset();
  screenshotTimer.reset();
}

bool FfiModel::keyboard() const {
  auto it = _permissions->find("keyboard");
  return it == _permissions->end() || it->second;
}

void FfiModel::setPermissions(const PermissionMap& permissions) {
  // Copied first because the argument may be the shared map itself, which the next line empties.
  const PermissionMap copy = permissions;
  _permissions->clear();
  _permissions->insert(copy.begin(), copy.end());
}

void FfiModel::_cancelPendingMonitorRestore() {
  _pendingRestoreTimer.reset();
  _pendingRestoreDisplay.reset();
}

QCoro::Task<> FfiModel::handleCachedPeerData(CachedPeerData data, std::string peerId) {
  auto alive = guardSession(parent).checked();
  Event msgBox = {{"type", "success"}, {"title", "Successful"}, {"text", "Connected, waiting for image..."},
                  {"link", ""}};
  const QUuid session = sessionId;
  co_await alive(handleMsgBox(msgBox, session));
  co_await alive(updatePrivacyMode(session, peerId));
  setConnectionType(peerId, data.secure, data.direct, data.streamType);
  Event peerInfo = Event::parse(data.peerInfo.dump());
  try {
    co_await alive(handlePeerInfo(peerInfo, peerId, true));
  } catch (const std::exception& error) {
    qWarning().noquote() << "the cached peer info is incomplete:" << error.what();
  }
  for (const auto& cursor : data.cursorDataList) {
    Event cursorEvent = Event::parse(cursor.dump());
    updateLastCursorId(cursorEvent);
    // One try per cursor, so an incomplete one does not keep the later ones from being replayed.
    try {
      co_await alive(handleCursorData(cursorEvent));
    } catch (const std::exception& error) {
      qWarning().noquote() << "a cached cursor is incomplete:" << error.what();
    }
  }
  // The loop reports the cached cursors in turn. With A, B and C cached and A last in use, this
  // step goes back from C to A.
  if (!data.lastCursorId.empty()) {
    Event last = Event::parse(data.lastCursorId.dump());
    updateLastCursorId(last);
    handleCursorId(last);
  }
}

}  // namespace models
