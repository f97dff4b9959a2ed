// Message boxes and connection notices of a session: the boxes by type, automatic retries, the restart
// wait, the relay hint, the wait for the first image, toasts and the connection's kind.
#include <QDebug>
#include <map>

#include "common/common.h"
#include "common/shared_state.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/event_fields.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_view.h"

namespace models {

namespace {

using event_fields::requiredText;
using event_fields::textOrEmpty;

// Compared with the event's text as it arrives, before translation, so the match does not depend
// on the user's language.
constexpr const char* kWaitingText = "Connected, waiting for image...";

// Dialog tags start with this id and a hyphen, followed by a suffix. cancelMsgBox builds the same
// form: an event tag of "waiting-for-image" closes the dialog that showConnectedWaitingForImage
// opened under that suffix.
std::string sessionTag(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces).toStdString(); }

// The prompts message box types open in place of a box.
const std::map<std::string, SessionPrompt>& sessionPrompts() {
  static const std::map<std::string, SessionPrompt> table = {
      {"re-input-password", SessionPrompt::wrongPassword},
      {"input-2fa", SessionPrompt::twoFactor},
      {"input-password", SessionPrompt::password},
      {"session-login", SessionPrompt::osLogin},
      {"session-re-login", SessionPrompt::osLogin},
      {"session-login-password", SessionPrompt::osLoginAndPassword},
      {"terminal-admin-login", SessionPrompt::adminLogin},
      {"terminal-admin-login-password", SessionPrompt::adminLoginAndPassword},
  };
  return table;
}

// The prompts whose type, title and text must be texts.
const std::map<std::string, SessionPrompt>& heldUpPrompts() {
  static const std::map<std::string, SessionPrompt> table = {
      {"wait-remote-accept-nook", SessionPrompt::waitForAccept},
      {"on-uac", SessionPrompt::blockedByElevation},
      {"on-foreground-elevated", SessionPrompt::blockedByElevation},
      {"wait-uac", SessionPrompt::waitForElevation},
      {"elevation-error", SessionPrompt::elevationError},
  };
  return table;
}

// The end-of-connection note over a box, then the session tab closes unless closeOnlyUnlessCancelled and the
// note answered that the session goes on.
QCoro::Task<> askNoteThenClose(std::shared_ptr<FFI> ffi, std::string type, std::string title, std::string text,
                               bool closeOnlyUnlessCancelled) {
  // The ffi parameter is an owning copy, so the session lasts through the wait for an answer. The
  // window is not owned, which is why the wait goes through a guard on it.
  auto alive = engine::guard(ffi->window());
  const bool cancelled = co_await alive(ffi->view().askForNoteAtConnectionEnd(type, title, text));
  if (closeOnlyUnlessCancelled && cancelled) co_return;
  ffi->view().closeConnection();
}

}  // namespace

// Picks the reaction by type first, then by text, then by title, and the order matters: a password
// prompt stays a prompt whatever its text says, and only events that match nothing become an
// ordinary message box. Fields are first read leniently; a branch that insists on a field reads it
// again with requiredText.
QCoro::Task<> FfiModel::handleMsgBox(Event event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) co_return;
  const std::string type = textOrEmpty(event, "type");
  const std::string title = textOrEmpty(event, "title");
  const std::string text = textOrEmpty(event, "text");
  // The type is matched by substring, so "elevation-error" leaves relative mouse mode as well,
  // while "input-password" does not.
  if (title == "Connection Error" || type == "restarting" || type.find("error") != std::string::npos) {
    ffi->inputModel->setRelativeMouseMode(false);
  }
  const bool hasRetry = textOrEmpty(event, "hasRetry") == "true";
  if (auto it = sessionPrompts().find(type); it != sessionPrompts().end()) {
    ffi->view().prompt(it->second, session, type, title, text);
  } else if (auto held = heldUpPrompts().find(type); held != heldUpPrompts().end()) {
    ffi->view().prompt(held->second, session, requiredText(event, "type"), requiredText(event, "title"),
                       requiredText(event, "text"));
  } else if (type == "restarting") {
    // A repeated notice during the wait is dropped; otherwise each one would send another
    // reconnect and push the five seconds back.
    if (_restartTimer && _restartTimer->isActive()) co_return;
    ffi->inputModel->setRelativeMouseMode(false);
    _cancelPendingMonitorRestore();
    engine::spawn(platformFFI(window_).ffiBind().sessionReconnect(session, false));
    clearPermissions();
    std::weak_ptr<FFI> weak = parent;
    // The core was already told to reconnect above. Five seconds later the full reconnect runs,
    // which also clears the dialogs and shows the connecting state, unless the session was closed
    // in between.
    _restartTimer = std::make_unique<common::OneShotTimer>(&window_, std::chrono::milliseconds(5000), [weak, session] {
      std::shared_ptr<FFI> s = weak.lock();
      if (!s) return;
      s->ffiModel->_restartTimer.reset();
      if (!s->closed) s->ffiModel->reconnect(session, false);
    });
  } else if (type == "restarting-show") {
    // Drops the pending restart wait, which would otherwise reconnect a second time a few seconds
    // after this one.
    _restartTimer.reset();
    reconnect(session, false);
  } else if (type == "relay-hint" || type == "relay-hint2") {
    QCoro::Task<> hint = showRelayHintDialog(session, requiredText(event, "type"), requiredText(event, "title"),
                                             requiredText(event, "text"));
    co_await std::move(hint);
  } else if (requiredText(event, "text") == kWaitingText) {
    showConnectedWaitingForImage(session, requiredText(event, "type"), requiredText(event, "title"), text);
  } else if (requiredText(event, "title") == "Privacy mode") {
    showPrivacyFailedDialog(session, requiredText(event, "type"), title, text, requiredText(event, "link"),
                            hasRetry);
  } else {
    const std::string link = requiredText(event, "link");
    // When the core itself asks for a retry, the offline check is skipped by the short circuit and
    // its 30 second period is not started.
    const bool retry = hasRetry || shouldAutoRetryOnOffline(requiredText(event, "type"), title, text);
    QCoro::Task<> box = showMsgBox(session, type, title, text, link, retry);
    co_await std::move(box);
  }
}

// Shows a box, asks for a note, or both, and keeps the retry timer in step. Without a note to ask
// for, the box is shown. With a note and a retry, the box is shown and submitting it leads to the
// note. With a note and no retry, no box appears and the note prompt takes its place.
QCoro::Task<> FfiModel::showMsgBox(QUuid session, std::string type, std::string title, std::string text,
                                   std::string link, bool hasRetry) {
  std::shared_ptr<FFI> ffi = parent.lock();
  const bool askNote =
      ffi && title == "Connection Error" && ffi->view().asksForNoteAtConnectionEnd();
  if (!askNote || hasRetry) {
    MessageBox box{.session = session, .type = type, .title = title, .text = text, .link = link};
    if (hasRetry) {
      // The session owns its view, and the view is handed these callbacks; a strong pointer in
      // them could keep the session alive through its own view.
      std::weak_ptr<FFI> weak = parent;
      box.reconnect = [weak, session](bool forceRelay) {
        if (std::shared_ptr<FFI> s = weak.lock()) s->ffiModel->reconnect(session, forceRelay);
      };
      // Taken before the doubling below, so the box and the timer use the same number of seconds.
      box.reconnectTimeout = _retryDelaySeconds;
      if (askNote) {
        box.onSubmit = [weak, type, title, text] {
          std::shared_ptr<FFI> s = weak.lock();
          if (!s) return;
          // Stops the automatic retry first, so that no reconnect starts while the user is writing
          // the note.
          s->ffiModel->_retryTimer.reset();
          engine::spawn(askNoteThenClose(s, type, title, text, false));
        };
      }
    }
    if (ffi) ffi->view().showMessageBox(std::move(box));
  }
  // Each box replaces the retry of the one before it, and a box without a retry cancels it.
  _retryTimer.reset();
  if (hasRetry) {
    std::weak_ptr<FFI> weak = parent;
    _retryTimer = std::make_unique<common::OneShotTimer>(
        &window_, std::chrono::milliseconds(1000 * _retryDelaySeconds), [weak, session] {
          if (std::shared_ptr<FFI> s = weak.lock()) s->ffiModel->reconnect(session, false);
        });
    // Starting from 1, boxes with a retry in a row wait 1, 2, 4 and then 8 seconds. The first box
    // without one puts the delay back to 1 and ends the offline period.
    _retryDelaySeconds *= 2;
  } else {
    _retryDelaySeconds = 1;
    _offlineSince.reset();
  }
  // Spawned and not awaited, so the handling of the event does not wait for the user's answer.
  if (askNote && !hasRetry) engine::spawn(askNoteThenClose(ffi, type, title, text, false));
  co_return;
}

// Allows retries for 30 seconds after the first offline error, and only once infoReceived is set.
// With the first error at 0 s, one at 29 s is still retried and one at 30 s is not. That refusal
// makes showMsgBox clear _offlineSince, so a later offline error opens a new period.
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
                                       std::string link, bool hasRetry) {
  std::weak_ptr<FFI> weak = parent;
  // The box comes three seconds late, so everything it needs is captured by value and the session
  // is looked up again when the timer fires.
  engine::singleShot(&window_, std::chrono::seconds(3), [weak, session, type, title, text, link, hasRetry] {
    std::shared_ptr<FFI> s = weak.lock();
    if (!s) return;
    engine::spawn(s->ffiModel->showMsgBox(session, type, title, text, link, hasRetry));
  });
}

QCoro::Task<> FfiModel::showRelayHintDialog(QUuid session, std::string type, std::string title, std::string text) {
  std::string shown = common::translate(window_, text);
  // Searches the untranslated text, as a translation need not keep the number. Both searches are
  // needed because "10054" does not contain "104".
  if (text.find("10054") == std::string::npos && text.find("104") == std::string::npos) {
    shown += "\n\n" + common::translate(window_, "relay_hint_tip");
  }
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) co_return;
  if (ffi->view().asksForNoteAtConnectionEnd() && pi->infoReceived.get()) {
    // The note prompt replaces the whole dialog here, so no retry buttons are offered. Passing
    // true means that cancelling the note leaves the session open.
    engine::spawn(askNoteThenClose(ffi, type, title, shown, true));
    co_return;
  }
  std::weak_ptr<FFI> weak = parent;
  const std::string tag = sessionTag(session) + "-" + type;
  auto close = [weak, tag] {
    // The locked pointer keeps the session, and with it the view, alive until the dialog is closed
    // too.
    if (std::shared_ptr<FFI> s = weak.lock()) {
      s->view().closeConnection();
      s->view().closeDialog(tag);
    }
  };
  // Builds one handler for each button, with the relay choice fixed in it: true for the relay
  // button, false for the plain retry.
  auto retry = [weak, session](bool forceRelay) {
    return [weak, session, forceRelay] {
      if (std::shared_ptr<FFI> s = weak.lock()) s->ffiModel->reconnect(session, forceRelay);
    };
  };
  MessageDialog dialog{.tag = tag, .type = type, .title = title, .text = shown};
  dialog.buttons.push_back({.label = "Close", .outline = true, .onPressed = close});
  MessageDialogButton relay{.label = "Connect via relay", .highlightGreen = true, .onPressed = retry(true)};
  MessageDialogButton again{.label = "Retry", .onPressed = retry(false)};
  // The two types offer the same three buttons. "relay-hint" puts Retry last and outlines the
  // relay button; the other type puts the relay button last and leaves its outline unset.
  if (type == "relay-hint") {
    relay.outline = true;
    dialog.buttons.push_back(relay);
    dialog.buttons.push_back(again);
  } else {
    dialog.buttons.push_back(again);
    dialog.buttons.push_back(relay);
  }
  dialog.onCancel = close;
  ffi->view().showMessageDialog(std::move(dialog));
  co_return;
}

void FfiModel::showConnectedWaitingForImage(QUuid session, const std::string& type, const std::string& title,
                                            const std::string& text) {
  // The notice may arrive when a first image is no longer awaited; a dialog opened then would have
  // nothing to wait for.
  if (!waitingForFirstImage.get()) return;
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) return;
  std::weak_ptr<FFI> weak = parent;
  auto cancel = [weak] {
    if (std::shared_ptr<FFI> s = weak.lock()) s->view().closeConnection();
  };
  MessageDialog dialog{.tag = sessionTag(session) + "-waiting-for-image",
                       .type = type,
                       .title = title,
                       .text = text,
                       .selectableText = true};
  dialog.buttons.push_back({.label = "Cancel", .outline = true, .onPressed = cancel});
  dialog.onCancel = cancel;
  ffi->view().showMessageDialog(std::move(dialog));
  waitingDialogShown.set(true);
  // The flags are read when the timer fires, not now, so an image that ends the wait within 1.5
  // seconds prevents the call.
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

// Asks the core to reconnect and resets what the old connection left behind. The request and the
// permission reset happen even when the session object is gone; the steps on the screen need it
// and are then skipped.
void FfiModel::reconnect(QUuid session, bool forceRelay) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (ffi) ffi->inputModel->setRelativeMouseMode(false);
  _cancelPendingMonitorRestore();
  engine::spawn(platformFFI(window_).ffiBind().sessionReconnect(session, forceRelay));
  clearPermissions();
  if (!ffi) return;
  // Closing comes before showing the connecting state, so that the new display is not closed along
  // with the old boxes.
  ffi->view().closeAllDialogs();
  std::weak_ptr<FFI> weak = parent;
  ffi->view().showConnecting([weak] {
    if (std::shared_ptr<FFI> s = weak.lock()) s->view().closeConnection();
  });
}

void FfiModel::handleToast(const Event& event) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) return;
  std::chrono::milliseconds duration(2000);
  if (auto it = event.find("dur_msec"); it != event.end()) {
    // A duration that is present but not an integer drops the toast; only a missing one falls back
    // to two seconds.
    if (!it->is_number_integer()) return;
    duration = std::chrono::milliseconds(it->get<int64_t>());
  }
  const std::string text = textOrEmpty(event, "text");
  // An empty text asks for the loading toast, which takes only the duration; the type is not
  // looked at.
  if (text.empty()) {
    ffi->view().showLoadingToast(duration);
    return;
  }
  const std::string type = event.contains("type") ? textOrEmpty(event, "type") : "info";
  ffi->view().showToast(common::translate(window_, text), duration, type.find("error") != std::string::npos);
}

void FfiModel::cancelMsgBox(const Event& event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) return;
  ffi->view().closeDialog(sessionTag(session) + "-" + requiredText(event, "tag"));
}

void FfiModel::setConnectionType(const std::string& peerId, bool secure, bool direct, const std::string& streamType) {
  // The values are stored in the session before the shared state is looked up, because that lookup
  // throws when no tab holds the peer. The session then still knows its connection's kind.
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
  ffi->view().askForWindowsSession(session, requiredText(event, "windows_sessions"));
}

}  // namespace models
