// The session's smaller events: permissions, the peer's input and privacy state, the portable service, URLs
// from the system, peer options, view-only and show-my-cursor, texture rendering, cursors and the audit
// GUID query.
#include <QDebug>
#include <array>

#include "common/common.h"
#include "common/connect.h"
#include "common/http_service.h"
#include "common/shared_state.h"
#include "common/toast.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/cursor_model.h"
#include "models/event_fields.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"
#include "models/state_model.h"
#include "utils/multi_window_manager.h"
#include "utils/window_manager.h"

namespace models {

namespace {

using event_fields::requiredText;
using event_fields::textOrEmpty;

// Only std::out_of_range is swallowed here. Any other exception goes on to the caller, such as the
// catch in updatePrivacyMode.
template <typename State, typename T>
void setState(const State& state, engine::Engine& window, const std::string& peerId, T value) {
  try {
    state.find(window, peerId).set(std::move(value));
  } catch (const std::out_of_range&) {
    // The window keeps no such state for the peer.
  }
}

// The kind number of the audit server's lookup.
int auditKind(ConnType type) {
  // Port forwarding and RDP share the number 2. A value outside these cases ends at the return
  // below and gets 0, the same as a default connection.
  switch (type) {
    case ConnType::defaultConn: return 0;
    case ConnType::fileTransfer: return 1;
    case ConnType::portForward:
    case ConnType::rdp: return 2;
    case ConnType::viewCamera: return 3;
    case ConnType::terminal: return 4;
  }
  return 0;
}

// Encodes the UTF-8 text so that no character of a value can end it or begin another parameter:
// "a&b" becomes "a%26b".
std::string queryValue(const std::string& value) {
  return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

// Every sub-window, then the main window.
QCoro::Task<> closeAllWindows(engine::Engine& window) {
  // The order matters: the sub-windows are closed while the main window still runs this task, and
  // the main window's close prevention is lifted before "close" is called on it. The reply to that
  // call is not read.
  auto alive = engine::guard(window);
  QCoro::Task<> closing = utils::kestrioWinManager(window).closeAllSubWindows();
  co_await alive(std::move(closing));
  utils::WindowManager mainWindow(window);
  QCoro::Task<> allowing = mainWindow.setPreventClose(false);
  co_await alive(std::move(allowing));
  const std::string close = "close";
  QCoro::Task<engine::MethodReply> closed = mainWindow.call(close);
  co_await alive(std::move(closed));
}

// noquote() keeps Qt from wrapping the line in quotes and escaping the quotes inside it, so logged
// JSON stays readable.
void debugLog(const std::string& line) { qDebug().noquote() << QString::fromStdString(line); }

}  // namespace

void FfiModel::updatePermission(const Event& event, const std::string& peerId) {
  // Taken before the loop changes the map, so that the loss of the keyboard permission can be told
  // from never having had it.
  const bool wasKeyboard = keyboard();
  // Every entry but "name" is taken as a permission, and only the text "true" grants it. With
  // {"keyboard":"true","audio":true} the keyboard is granted and audio is refused, because a JSON
  // true is no text. Permissions the event does not mention keep their value.
  for (auto it = event.begin(); it != event.end(); ++it) {
    if (it.key() == "name" || it.key().empty()) continue;
    (*_permissions)[it.key()] = it->is_string() && it->get<std::string>() == "true";
  }
  std::shared_ptr<FFI> ffi = parent.lock();
  if (ffi && ffi->connType == ConnType::defaultConn) {
    setState(shared_state::KeyboardEnabledState, window_, peerId, keyboard());
  }
  // Runs on the change from granted to refused, so a second event that still refuses the keyboard
  // shows no second toast. Relative mouse mode is ended here because it cannot go on without that
  // permission.
  if (wasKeyboard && !keyboard() && ffi && ffi->inputModel->isRelativeMouseMode()) {
    ffi->inputModel->setRelativeMouseMode(false);
    common::showToast(window_, common::translate(window_, "rel-mouse-permission-lost-tip"));
  }
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [name, granted] : *_permissions) map[name] = granted;
  debugLog("updatePermission: " + map.dump());
  notifyListeners();
}

void FfiModel::updateBlockInputState(const Event& event, const std::string& peerId) {
  notifyListeners();
  // Any text other than "on" sets the state to false.
  setState(shared_state::BlockInputState, window_, peerId, textOrEmpty(event, "input_state") == "on");
}

QCoro::Task<> FfiModel::updatePrivacyMode(QUuid session, std::string peerId) {
  auto alive = guardSession(parent).checked();
  notifyListeners();
  try {
    bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
    std::string key;
    // The state holds the key of the active privacy implementation, and an empty key means that
    // privacy mode is off. With the toggle on, the key must not be empty, so a missing or empty
    // option falls back to "privacy_mode_impl_mag".
    if (core.sessionGetToggleOptionSync(session, "privacy-mode")) {
      const std::string option = "privacy-mode-impl-key";
      const std::optional<std::string> impl = co_await alive(core.sessionGetOption(session, option));
      key = impl && !impl->empty() ? *impl : "privacy_mode_impl_mag";
    }
    setState(shared_state::PrivacyModeState, window_, peerId, key);
  } catch (const std::exception&) {
    // A failure leaves the privacy state as it was.
  }
}

void FfiModel::_handlePortableServiceRunning(const Event& event) {
  if (std::shared_ptr<FFI> ffi = parent.lock()) {
    // ElevationModel has plain fields and no listeners, so the new value is seen when somebody
    // next reads it.
    ffi->elevationModel->portableServiceRunning = textOrEmpty(event, "running") == "true";
  }
}

void FfiModel::onUrlSchemeReceived(const Event& event) {
  const QString trimmed = QString::fromStdString(textOrEmpty(event, "url")).trimmed();
  const std::string url = trimmed.toStdString();
  const std::string prefix = platformFFI(window_).ffiBind().mainUriPrefixSync();
  // An empty prefix would match every URL, hence the first test; rfind with position 0 is a
  // starts-with test. A link that handleUriLink does not take goes on to the cases below.
  if (!prefix.empty() && url.rfind(prefix, 0) == 0 && common::handleUriLink(window_, {}, common::parseLink(url))) {
    return;
  }
  engine::Engine* window = &window_;
  if (url == "close") {
    debugLog("closing all instances");
    // The task captures the window and not this model, since closing the windows can end the
    // session that owns the model.
    engine::post(window, [window] { engine::spawn(closeAllWindows(*window)); });
    return;
  }
  // Anything else, an empty URL included, just asks for the window to come to the top.
  engine::spawn(common::windowOnTop(window_, std::nullopt));
}

void FfiModel::_handleSyncPeerOption(const Event& event, const std::string& peerId) {
  const std::string key = textOrEmpty(event, "k");
  if (key == "view-only") {
    // The value may come as a JSON boolean or as the text "true" or "false". Anything else throws,
    // as does a missing "v", and both happen before setViewOnly is reached, so the mode stays as
    // it was.
    const Event& value = event.at("v");
    bool on = false;
    if (value.is_boolean()) {
      on = value.get<bool>();
    } else if (value.is_string() && (value == "true" || value == "false")) {
      on = value == "true";
    } else {
      throw std::invalid_argument("view-only: not a truth value");
    }
    setViewOnly(peerId, on);
  } else if (key == "keyboard_mode") {
    // For this key and for "input_source" the event serves as a signal: its "v" is not read, and
    // the model concerned is asked to update itself. Keys not listed here are ignored.
    if (std::shared_ptr<FFI> ffi = parent.lock()) engine::spawn(ffi->inputModel->updateKeyboardMode());
  } else if (key == "input_source") {
    state_model::stateGlobal(window_).getInputSource(true);
  }
}

void FfiModel::setViewOnly(const std::string& peerId, bool viewOnly) {
  // For a peer older than 1.2.0 nothing changes, neither the mode nor the cursor state.
  if (common::versionCmp(window_, pi->version, "1.2.0") < 0) return;
  // View-only forces the remote cursor on; otherwise the session's own toggle decides.
  const bool showRemoteCursor =
      viewOnly || platformFFI(window_).ffiBind().sessionGetToggleOptionSync(sessionId, "show-remote-cursor");
  // Published before the comparison below, so the cursor state is brought up to date even when
  // view-only itself has not changed.
  setState(shared_state::ShowRemoteCursorState, window_, peerId, showRemoteCursor);
  if (viewOnly == _viewOnly) return;
  _viewOnly = viewOnly;
  notifyListeners();
}

void FfiModel::setShowMyCursor(bool show) {
  // Setting the same value again notifies nobody.
  if (show == _showMyCursor) return;
  _showMyCursor = show;
  notifyListeners();
}

void FfiModel::_handleUseTextureRender(const Event& event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) throw std::logic_error("use_texture_render: the session is gone");
  // Only "Y" turns texture rendering on. The session then counts as waiting for its first image
  // again, and both flags are set before the waiting message is shown.
  ffi->imageModel->setUseTextureRender(textOrEmpty(event, "v") == "Y");
  waitingForFirstImage.set(true);
  _waitingAfterTextureSwitch = true;
  showConnectedWaitingForImage(session, "success", "Successful", "Connected, waiting for image...");
}

void FfiModel::updateLastCursorId(const Event& event) {
  if (std::shared_ptr<FFI> ffi = parent.lock()) ffi->cursorModel->id = textOrEmpty(event, "id");
}

void FfiModel::handleCursorId(const Event& event) {
  // The cache is filled before the session is looked up, so it has the last id even if the session
  // object is gone. Going through the text gives the cache a copy of its own in the ordered JSON
  // type.
  cachedPeerData.lastCursorId = nlohmann::ordered_json::parse(event.dump());
  if (std::shared_ptr<FFI> ffi = parent.lock()) ffi->cursorModel->updateCursorId(event);
}

// The event is taken by value, so the coroutine's own copy lasts while the cursor model works on
// it. Each event is appended to the cached list, repeated ones included.
QCoro::Task<> FfiModel::handleCursorData(Event event) {
  cachedPeerData.cursorDataList.push_back(nlohmann::ordered_json::parse(event.dump()));
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) co_return;
  QCoro::Task<> updating = ffi->cursorModel->updateCursorData(event);
  co_await std::move(updating);
}

QCoro::Task<> FfiModel::_queryAuditGuid(std::string peerId) {
  static constexpr std::array<int, 6> kDelaySeconds = {1, 1, 2, 2, 3, 3};
  static constexpr int kAttempts = 6;
  // Nothing of this model is used after the first wait: the session may be gone by then.
  engine::Engine& window = window_;
  auto alive = engine::guard(window);
  try {
    bridge::KestrioImpl& core = platformFFI(window).ffiBind();
    // Copied to a local because the loop below still needs it after waits, when this model may be
    // gone.
    const QUuid session = sessionId;
    if (core.isDisableAccount()) co_return;
    if (core.sessionGetAuditServerSync(session, "conn/active").empty()) co_return;
    if (!common::mainGetLocalBoolOptionSync(window, "allow-ask-for-note")) co_return;
    // A GUID the core already holds ends the query before any request is sent.
    if (!core.sessionGetAuditGuid(session).empty()) {
      debugLog("Get cached audit GUID");
      co_return;
    }
    const std::string server = core.sessionGetAuditServerSync(session, "conn/active");
    if (server.empty()) co_return;
    // Marks the connection the query is for. Each attempt compares it with the current one, so a
    // reconnect during the waits stops the query for the old connection.
    const std::string connSessionId = core.sessionGetConnSessionId(session);
    std::shared_ptr<FFI> ffi = parent.lock();
    const int kind = ffi ? auditKind(ffi->connType) : 0;
    // Lets go of the session before the first wait; otherwise the retries would keep it alive for
    // seconds after its page is gone.
    ffi.reset();
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      if (attempt > 1) {
        // The first attempt goes out at once. Attempt 2 reads index 0 and attempt 6 index 4, so
        // the waits are 1, 1, 2, 2 and 3 seconds: nine in all, besides the time of the requests.
        QCoro::Task<> waiting = engine::delay(std::chrono::seconds(kDelaySeconds[attempt - 2]));
        co_await alive(std::move(waiting));
      }
      if (core.sessionGetConnSessionId(session) != connSessionId) {
        debugLog("connSessionId changed, stopping audit GUID query");
        co_return;
      }
      const std::string url = server + "?id=" + queryValue(peerId) + "&session_id=" + queryValue(connSessionId) +
                              "&conn_type=" + queryValue(std::to_string(kind));
      debugLog("Querying audit GUID, attempt " + std::to_string(attempt) + "/" + std::to_string(kAttempts));
      http_service::Headers headers = common::getHttpHeaders(window);
      headers["Content-Type"] = "application/json";
      try {
        QCoro::Task<http_service::Response> request =
            http_service::get(window, QUrl(QString::fromStdString(url), QUrl::StrictMode), headers);
        const http_service::Response response = co_await alive(std::move(request));
        // A status other than 200 ends the query for good. An exception or an empty GUID leads to
        // the next attempt instead.
        if (response.statusCode != 200) {
          debugLog("Failed to query audit GUID. Status: " + std::to_string(response.statusCode) +
                   ", Body: " + response.body);
          co_return;
        }
        const nlohmann::json guid = nlohmann::json::parse(response.body);
        // The body must be JSON: a quoted text or null. Null and "" mean there is no GUID yet, and
        // the loop goes on. A number or an object throws, is logged by the catch below and is
        // tried again as well.
        if (!guid.is_string() && !guid.is_null()) throw std::invalid_argument("the GUID is no text");
        if (guid.is_string() && !guid.get<std::string>().empty()) {
          const std::string value = guid.get<std::string>();
          // Still inside the inner try, so a failure to store the GUID also leads to a new
          // request.
          QCoro::Task<> storing = core.sessionSetAuditGuid(session, value);
          co_await alive(std::move(storing));
          debugLog("Successfully retrieved audit GUID");
          co_return;
        }
      } catch (const std::exception& error) {
        debugLog("Error querying audit GUID (attempt " + std::to_string(attempt) + "): " + error.what());
      }
    }
    debugLog("Failed to retrieve audit GUID after 6 attempts");
  } catch (const std::exception& error) {
    // Catches what is thrown outside the request block, for example by the core calls at the
    // start. It ends the query, and nothing reaches whoever spawned it.
    debugLog(std::string("Error in _queryAuditGuid: ") + error.what());
  }
}

}  // namespace models
