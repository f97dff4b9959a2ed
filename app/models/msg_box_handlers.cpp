// Message boxes and connection notices of a session: the boxes by type, automatic retries, the restart
// wait, the relay hint, the wait for the first image, toasts and the connection's kind.
#include <QDebug>
#include <functional>
#include <map>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/session_toast.h"
#include "common/shared_state.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/dialog/elevation_dialogs.h"
#include "common/widgets/dialog/login_dialogs.h"
#include "common/widgets/dialog/windows_sessions_dialog.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/event_fields.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_dialogs.h"

namespace models {

namespace {

using event_fields::requiredText;
using event_fields::textOrEmpty;

constexpr const char* kWaitingText = "Connected, waiting for image...";

std::string sessionTag(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces).toStdString(); }

// The session dialogs a message box type opens, with the session's id, its dialog manager and the event's type,
// title and text.
using SessionDialog = std::function<QCoro::Task<>(const QUuid&, common::OverlayDialogManager&, const std::string& type,
                                                  const std::string& title, const std::string& text)>;

SessionDialog userLogin(std::string tip, bool canRememberAccount, bool withPassword) {
  return [=](const QUuid& sid, common::OverlayDialogManager& dialogs, const std::string&, const std::string&,
             const std::string&) {
    return withPassword ? dialog::enterUserLoginAndPasswordDialog(sid, dialogs, tip, canRememberAccount)
                        : dialog::enterUserLoginDialog(sid, dialogs, tip, canRememberAccount);
  };
}

const std::map<std::string, SessionDialog>& sessionDialogs() {
  static const std::map<std::string, SessionDialog> table = {
      {"re-input-password",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string& type, const std::string& title,
          const std::string& text) { return dialog::wrongPasswordDialog(sid, d, type, title, text); }},
      {"input-2fa",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string&, const std::string&,
          const std::string&) { return dialog::enter2FaDialog(sid, d); }},
      {"input-password",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string&, const std::string&,
          const std::string&) { return dialog::enterPasswordDialog(sid, d); }},
      {"session-login", userLogin("login_linux_tip", true, false)},
      {"session-re-login", userLogin("login_linux_tip", true, false)},
      {"session-login-password", userLogin("login_linux_tip", true, true)},
      {"terminal-admin-login", userLogin("terminal-admin-login-tip", false, false)},
      {"terminal-admin-login-password", userLogin("terminal-admin-login-tip", false, true)},
  };
  return table;
}

// The dialogs whose type, title and text must be texts.
const std::map<std::string, SessionDialog>& heldUpDialogs() {
  static const std::map<std::string, SessionDialog> table = {
      {"wait-remote-accept-nook",
       [](const QUuid&, common::OverlayDialogManager& d, const std::string& type, const std::string& title,
          const std::string& text) { return dialog::showWaitAcceptDialog(type, title, text, d); }},
      {"on-uac",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string& type, const std::string& title,
          const std::string& text) { return dialog::showOnBlockDialog(sid, type, title, text, d); }},
      {"on-foreground-elevated",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string& type, const std::string& title,
          const std::string& text) { return dialog::showOnBlockDialog(sid, type, title, text, d); }},
      {"wait-uac",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string& type, const std::string&,
          const std::string&) { return dialog::showWaitUacDialog(sid, d, type); }},
      {"elevation-error",
       [](const QUuid& sid, common::OverlayDialogManager& d, const std::string& type, const std::string& title,
          const std::string& text) { return dialog::showElevationError(sid, type, title, text, d); }},
  };
  return table;
}

// The end-of-connection note over a box, then the session tab closes unless closeOnlyUnlessCancelled and the
// note answered that the session goes on.
QCoro::Task<> askNoteThenClose(std::shared_ptr<FFI> ffi, std::string type, std::string title, std::string text,
                               bool closeOnlyUnlessCancelled) {
  engine::Engine& window = ffi->window();
  auto alive = engine::guard(window);
  const bool cancelled = co_await alive(dialog::showConnEndAuditDialogCloseCanceled(ffi, type, title, text));
  if (closeOnlyUnlessCancelled && cancelled) co_return;
  common::closeConnection(window);
}

}  // namespace

QCoro::Task<> FfiModel::handleMsgBox(Event event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) co_return;
  common::OverlayDialogManager& dialogs = ffi->dialogManager();
  const std::string type = textOrEmpty(event, "type");
  const std::string title = textOrEmpty(event, "title");
  const std::string text = textOrEmpty(event, "text");
  if (title == "Connection Error" || type == "restarting" || type.find("error") != std::string::npos) {
    ffi->inputModel->setRelativeMouseMode(false);
  }
  const bool hasRetry = textOrEmpty(event, "hasRetry") == "true";
  if (auto it = sessionDialogs().find(type); it != sessionDialogs().end()) {
    engine::spawn(it->second(session, dialogs, type, title, text));
  } else if (auto held = heldUpDialogs().find(type); held != heldUpDialogs().end()) {
    engine::spawn(held->second(session, dialogs, requiredText(event, "type"), requiredText(event, "title"),
                               requiredText(event, "text")));
  } else if (type == "restarting") {
    if (_restartTimer && _restartTimer->isActive()) co_return;
    ffi->inputModel->setRelativeMouseMode(false);
    _cancelPendingMonitorRestore();
    engine::spawn(platformFFI(window_).ffiBind().sessionReconnect(session, false));
    clearPermissions();
    std::weak_ptr<FFI> weak = parent;
    _restartTimer = std::make_unique<common::OneShotTimer>(&window_, std::chrono::milliseconds(5000), [weak, session] {
      std::shared_ptr<FFI> s = weak.lock();
      if (!s) return;
      s->ffiModel->_restartTimer.reset();
      if (!s->closed) s->ffiModel->reconnect(s->dialogManager(), session, false);
    });
  } else if (type == "restarting-show") {
    _restartTimer.reset();
    reconnect(dialogs, session, false);
  } else if (type == "relay-hint" || type == "relay-hint2") {
    QCoro::Task<> hint = showRelayHintDialog(session, requiredText(event, "type"), requiredText(event, "title"),
                                             requiredText(event, "text"), dialogs);
    co_await std::move(hint);
  } else if (requiredText(event, "text") == kWaitingText) {
    showConnectedWaitingForImage(dialogs, session, requiredText(event, "type"), requiredText(event, "title"), text);
  } else if (requiredText(event, "title") == "Privacy mode") {
    showPrivacyFailedDialog(session, requiredText(event, "type"), title, text, requiredText(event, "link"),
                            hasRetry, dialogs);
  } else {
    const std::string link = requiredText(event, "link");
    const bool retry = hasRetry || shouldAutoRetryOnOffline(requiredText(event, "type"), title, text);
    QCoro::Task<> box = showMsgBox(session, type, title, text, link, retry, dialogs);
    co_await std::move(box);
  }
}

QCoro::Task<> FfiModel::showMsgBox(QUuid session, std::string type, std::string title, std::string text,
                                   std::string link, bool hasRetry, common::OverlayDialogManager& dialogs) {
  std::shared_ptr<FFI> ffi = parent.lock();
  const bool askNote =
      ffi && title == "Connection Error" && dialog::allowAskForNoteAtEndOfConnection(ffi, false);
  if (!askNote || hasRetry) {
    common::MsgBoxOptions options;
    if (hasRetry) {
      std::weak_ptr<FFI> weak = parent;
      options.reconnect = [weak](common::OverlayDialogManager& manager, const QUuid& id, bool forceRelay) {
        if (std::shared_ptr<FFI> s = weak.lock()) s->ffiModel->reconnect(manager, id, forceRelay);
      };
      options.reconnectTimeout = _retryDelaySeconds;
      if (askNote) {
        options.onSubmit = [weak, type, title, text] {
          std::shared_ptr<FFI> s = weak.lock();
          if (!s) return;
          s->ffiModel->_retryTimer.reset();
          engine::spawn(askNoteThenClose(s, type, title, text, false));
        };
      }
    }
    common::msgBox(window_, session, type, title, text, link, dialogs, std::move(options));
  }
  _retryTimer.reset();
  if (hasRetry) {
    std::weak_ptr<FFI> weak = parent;
    _retryTimer = std::make_unique<common::OneShotTimer>(
        &window_, std::chrono::milliseconds(1000 * _retryDelaySeconds), [weak, session] {
          if (std::shared_ptr<FFI> s = weak.lock()) s->ffiModel->reconnect(s->dialogManager(), session, false);
        });
    _retryDelaySeconds *= 2;
  } else {
    _retryDelaySeconds = 1;
    _offlineSince.reset();
  }
  if (askNote && !hasRetry) engine::spawn(askNoteThenClose(ffi, type, title, text, false));
  co_return;
}

bool FfiModel::shouldAutoRetryOnOffline(const std::string& type, const std::string& title, const std::string& text) {
  if (type != "error" || title != "Connection Error" || text != "Remote desktop is offline") return false;
  if (!pi->infoReceived.get()) return false;
  const std::chrono::milliseconds now = engine::clockNow();
  if (!_offlineSince) {
    _offlineSince = now;
    return true;
  }
  return now - *_offlineSince < std::chrono::seconds(30);
}

void FfiModel::showPrivacyFailedDialog(QUuid session, std::string type, std::string title, std::string text,
                                       std::string link, bool hasRetry, common::OverlayDialogManager&) {
  std::weak_ptr<FFI> weak = parent;
  engine::singleShot(&window_, std::chrono::seconds(3), [weak, session, type, title, text, link, hasRetry] {
    std::shared_ptr<FFI> s = weak.lock();
    if (!s) return;
    engine::spawn(s->ffiModel->showMsgBox(session, type, title, text, link, hasRetry, s->dialogManager()));
  });
}

QCoro::Task<> FfiModel::showRelayHintDialog(QUuid session, std::string type, std::string title, std::string text,
                                            common::OverlayDialogManager& dialogs) {
  std::string shown = common::translate(window_, text);
  if (text.find("10054") == std::string::npos && text.find("104") == std::string::npos) {
    shown += "\n\n" + common::translate(window_, "relay_hint_tip");
  }
  if (std::shared_ptr<FFI> ffi = parent.lock();
      ffi && dialog::allowAskForNoteAtEndOfConnection(ffi, false) && pi->infoReceived.get()) {
    engine::spawn(askNoteThenClose(ffi, type, title, shown, true));
    co_return;
  }
  std::weak_ptr<FFI> weak = parent;
  engine::Engine* window = &window_;
  const std::string tag = sessionTag(session) + "-" + type;
  auto close = [window, weak, tag] {
    common::closeConnection(*window);
    if (std::shared_ptr<FFI> s = weak.lock()) s->dialogManager().dismissByTag(tag);
  };
  auto retry = [weak, session](bool forceRelay) {
    return [weak, session, forceRelay] {
      if (std::shared_ptr<FFI> s = weak.lock()) s->ffiModel->reconnect(s->dialogManager(), session, forceRelay);
    };
  };
  MessageDialog dialog{.tag = tag, .type = type, .title = title, .text = shown};
  dialog.buttons.push_back({.label = "Close", .outline = true, .onPressed = close});
  MessageDialogButton relay{.label = "Connect via relay", .highlightGreen = true, .onPressed = retry(true)};
  MessageDialogButton again{.label = "Retry", .onPressed = retry(false)};
  if (type == "relay-hint") {
    relay.outline = true;
    dialog.buttons.push_back(relay);
    dialog.buttons.push_back(again);
  } else {
    dialog.buttons.push_back(again);
    dialog.buttons.push_back(relay);
  }
  dialog.onCancel = close;
  showMessageDialog(dialogs, std::move(dialog));
  co_return;
}

void FfiModel::showConnectedWaitingForImage(common::OverlayDialogManager& dialogs, QUuid session, const std::string& type,
                                            const std::string& title, const std::string& text) {
  if (!waitingForFirstImage.get()) return;
  engine::Engine* window = &window_;
  auto cancel = [window] { common::closeConnection(*window); };
  MessageDialog dialog{.tag = sessionTag(session) + "-waiting-for-image",
                       .type = type,
                       .title = title,
                       .text = text,
                       .selectableText = true};
  dialog.buttons.push_back({.label = "Cancel", .outline = true, .onPressed = cancel});
  dialog.onCancel = cancel;
  showMessageDialog(dialogs, std::move(dialog));
  waitingDialogShown.set(true);
  std::weak_ptr<FFI> weak = parent;
  _waitingDialogTimer = std::make_unique<common::OneShotTimer>(&window_, std::chrono::milliseconds(1500), [weak, session] {
    std::shared_ptr<FFI> s = weak.lock();
    if (!s) return;
    FfiModel& model = *s->ffiModel;
    if (model.waitingForFirstImage.get() && !model._waitingAfterTextureSwitch) {
      engine::spawn(platformFFI(s->window()).ffiBind().sessionInputOsPassword(session, ""));
    }
  });
  engine::spawn(platformFFI(window_).ffiBind().sessionOnWaitingForImageDialogShow(session));
}

void FfiModel::reconnect(common::OverlayDialogManager& dialogs, QUuid session, bool forceRelay) {
  if (std::shared_ptr<FFI> ffi = parent.lock()) ffi->inputModel->setRelativeMouseMode(false);
  _cancelPendingMonitorRestore();
  engine::spawn(platformFFI(window_).ffiBind().sessionReconnect(session, forceRelay));
  clearPermissions();
  dialogs.dismissAll();
  engine::Engine* window = &window_;
  dialogs.showLoading("Connecting...", [window] { common::closeConnection(*window); });
}

void FfiModel::handleToast(const Event& event) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) return;
  std::chrono::milliseconds duration(2000);
  if (auto it = event.find("dur_msec"); it != event.end()) {
    if (!it->is_number_integer()) return;
    duration = std::chrono::milliseconds(it->get<int64_t>());
  }
  const std::string text = textOrEmpty(event, "text");
  if (text.empty()) {
    common::showLoadingToast(window_, duration);
    return;
  }
  const std::string type = event.contains("type") ? textOrEmpty(event, "type") : "info";
  common::showSessionToast(window_, common::translate(window_, text), duration,
                           type.find("error") != std::string::npos);
}

void FfiModel::cancelMsgBox(const Event& event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) return;
  ffi->dialogManager().dismissByTag(sessionTag(session) + "-" + requiredText(event, "tag"));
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

void FfiModel::handleMultipleWindowsSession(const Event& event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) return;
  engine::spawn(dialog::showWindowsSessionsDialog(common::translate(window_, "Multiple Windows sessions found"),
                                                 common::translate(window_, "Please select the session you want to connect to"),
                                                 ffi->dialogManager(), session,
                                                 requiredText(event, "windows_sessions")));
}

}  // namespace models
