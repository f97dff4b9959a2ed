#include "models/ffi_model.h"

#include <QDebug>

#include "common/shared_state.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace models {

namespace {

std::string text(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Display evtToDisplay(const nlohmann::json& d) {
  Display display;
  auto number = [&](const char* key, auto fallback) {
    auto it = d.find(key);
    return it != d.end() && it->is_number() ? it->get<decltype(fallback)>() : fallback;
  };
  display.x = number("x", 0.0);
  display.y = number("y", 0.0);
  display.width = number("width", 1080);
  display.height = number("height", 720);
  display.cursorEmbedded = number("cursor_embedded", 0) == 1;
  display.originalWidth = number("original_width", -1);
  display.originalHeight = number("original_height", -1);
  return display;
}

}  // namespace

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
  const PermissionMap copy = permissions;
  _permissions->clear();
  _permissions->insert(copy.begin(), copy.end());
}

void FfiModel::_cancelPendingMonitorRestore() {
  _pendingRestoreTimer.reset();
  _pendingRestoreDisplay.reset();
}

// The routing of each event by name comes with the event handlers; until then events are taken unhandled.
FfiModel::Dispatcher FfiModel::startEventListener(QUuid, std::string) {
  return [](Event) -> QCoro::Task<> { co_return; };
}

void FfiModel::updateEventListener(QUuid session, std::string peerId) {
  platformFFI(window_).setEventCallback(startEventListener(session, std::move(peerId)));
}

// The message box itself comes with the session's dialogs.
QCoro::Task<> FfiModel::handleMsgBox(Event, QUuid) { co_return; }

QCoro::Task<> FfiModel::updatePrivacyMode(QUuid session, std::string peerId) {
  std::shared_ptr<FFI> keep = parent.lock();
  notifyListeners();
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  const std::string toggle = "privacy-mode";
  const std::optional<bool> on = co_await core.sessionGetToggleOption(session, toggle);
  std::string key;
  if (on.value_or(false)) {
    const std::string option = "privacy-mode-impl-key";
    const std::optional<std::string> implementation = co_await core.sessionGetOption(session, option);
    key = implementation.value_or("privacy_mode_impl_mag");
  }
  try {
    shared_state::PrivacyModeState.find(window_, peerId).set(key);
  } catch (const std::out_of_range&) {
    // The session's page has gone.
  }
}

void FfiModel::setConnectionType(const std::string& peerId, bool secure, bool direct, const std::string& streamType) {
  cachedPeerData.secure = secure;
  cachedPeerData.direct = direct;
  cachedPeerData.streamType = streamType;
  _secure = secure;
  _direct = direct;
  try {
    shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(window_, peerId);
    type.setSecure(secure);
    type.setDirect(direct);
    type.setStreamType(streamType);
  } catch (const std::out_of_range&) {
    // No tab holds the peer's connection kind.
  }
}

// The peer's program, displays and features; choosing and restoring the shown display, the resolutions and
// the platform checks come with the display handling.
QCoro::Task<> FfiModel::handlePeerInfo(Event event, std::string, bool) {
  nlohmann::ordered_json cached = nlohmann::ordered_json::parse(event.dump());
  cached.erase("resolutions");
  cachedPeerData.peerInfo = cached;
  pi->version = text(event, "version");
  pi->username = text(event, "username");
  pi->hostname = text(event, "hostname");
  pi->platform = text(event, "platform");
  pi->sasEnabled = text(event, "sas_enabled") == "true";
  const std::string current = text(event, "current_display");
  pi->currentDisplay = current.empty() ? 0 : std::stoi(current);
  std::vector<Display> displays;
  const std::string displaysText = text(event, "displays");
  if (!displaysText.empty()) {
    for (const auto& d : nlohmann::json::parse(displaysText)) displays.push_back(evtToDisplay(d));
  }
  pi->displays.assign(displays);
  pi->displaysCount.set(static_cast<int>(displays.size()));
  const std::string features = text(event, "features");
  if (!features.empty()) pi->features.privacyMode = nlohmann::json::parse(features).value("privacy_mode", false);
  const std::string additions = text(event, "platform_additions");
  pi->platformAdditions = additions.empty() ? nlohmann::json::object() : nlohmann::json::parse(additions);
  pi->infoReceived.set(true);
  notifyListeners();
  co_return;
}

// The cursor pictures come with the cursor model's images.
QCoro::Task<> FfiModel::handleCursorData(Event event) {
  cachedPeerData.cursorDataList.push_back(nlohmann::ordered_json::parse(event.dump()));
  co_return;
}

void FfiModel::updateLastCursorId(const Event& event) {
  std::shared_ptr<FFI> session = parent.lock();
  if (session) session->cursorModel->id = text(event, "id");
}

void FfiModel::handleCursorId(const Event& event) {
  cachedPeerData.lastCursorId = nlohmann::ordered_json::parse(event.dump());
}

QCoro::Task<> FfiModel::handleCachedPeerData(CachedPeerData data, std::string peerId) {
  std::shared_ptr<FFI> keep = parent.lock();
  Event msgBox = {{"type", "success"}, {"title", "Successful"}, {"text", "Connected, waiting for image..."},
                  {"link", ""}};
  const QUuid session = sessionId;
  co_await handleMsgBox(msgBox, session);
  co_await updatePrivacyMode(session, peerId);
  setConnectionType(peerId, data.secure, data.direct, data.streamType);
  Event peerInfo = Event::parse(data.peerInfo.dump());
  co_await handlePeerInfo(peerInfo, peerId, true);
  for (const auto& cursor : data.cursorDataList) {
    Event cursorEvent = Event::parse(cursor.dump());
    updateLastCursorId(cursorEvent);
    co_await handleCursorData(cursorEvent);
  }
  if (!data.lastCursorId.empty()) {
    Event last = Event::parse(data.lastCursorId.dump());
    updateLastCursorId(last);
    handleCursorId(last);
  }
}

}  // namespace models
