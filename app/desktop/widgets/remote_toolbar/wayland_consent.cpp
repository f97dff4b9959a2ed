/*
 * Holds back a typing action on a Wayland peer until the user agrees.
 * runWithWaylandKeyboardConsent either starts the action at once or turns the session's keyboard
 * input off and opens a dialog. The dialog's callbacks and the consent coroutine share one
 * ConsentState, whose flags stop double submits and late redraws. On OK the action runs first;
 * only its success turns input on, stores the choice if asked, marks the connection as suppressed
 * and closes the dialog. Coroutines hold the session weakly across their waits, since it can end
 * meanwhile.
 */
#include "desktop/widgets/remote_toolbar/wayland_consent.h"

#include <QCheckBox>
#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/debug_trace.h"
#include "common/dialog_manager.h"
#include "common/launch_url.h"
#include "common/msg_box.h"
#include "common/theme.h"
#include "common/toast.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace toolbar {

namespace {

// The peer option's key, used for storing as well as for clearing the consent.
constexpr const char* kConsentKey = "allow-wayland-keyboard";

// The window's global storage is looked up by type, so the set is wrapped in a type of its own. It
// lives in memory only, apart from the stored peer option.
struct SuppressedConnections {
  std::set<std::string> ids;
};

std::set<std::string>& suppressed(engine::Engine& window) { return window.global<SuppressedConnections>().ids; }

// Connections are compared as strings, so callers of the suppression functions must use this same
// form, without braces.
std::string sessionText(const models::FFI& ffi) { return ffi.sessionId.toString(QUuid::WithoutBraces).toStdString(); }

// Shared by the dialog's callbacks and the running coroutine, so it stays valid whichever ends
// first. submitting is true while the action and the store run; closed becomes true once and is
// never reset.
struct ConsentState {
  bool remember = false;
  bool submitting = false;
  bool closed = false;
  PendingAction action;
  std::string peerId;
  std::weak_ptr<models::FFI> session;
};

// A rebuild can still fail when the dialog has just gone away. That is logged and dropped, so that
// the consent coroutine goes on with its remaining steps.
void redraw(const ConsentState& state, const common::DialogScope<bool>& scope) {
  if (state.closed) return;
  try {
    scope.rebuild();
  } catch (const std::exception& error) {
    qDebug().noquote() << "Ignore setState after dialog disposal: " + QString::fromUtf8(error.what());
  }
}

void closeOnce(ConsentState& state, const common::DialogScope<bool>& scope, bool result) {
  if (state.closed) return;
  // The flag is set before the close, so a callback that comes back here during the close finds
  // nothing left to do.
  state.closed = true;
  scope.close(result);
}

// Stores the peer's consent; whether it was stored (a failure is logged after the text).
QCoro::Task<bool> storeConsent(engine::Engine& window, std::string peerId, bool on, const char* failureText) {
  // A gone owner is passed on as an exception; any other failure is logged and becomes false, so
  // callers can carry on and report it.
  try {
    co_await models::platformFFI(window).ffiBind().mainSetPeerOption(peerId, kConsentKey,
                                                                     common::bool2option(window, kConsentKey, on));
  } catch (...) {
    engine::rethrowIfOwnerGone();
    qDebug().noquote() << QString::fromStdString(failureText + common::errorText(std::current_exception()));
    co_return false;
  }
  co_return true;
}

// The OK path. Its order matters: a failed action returns early, before input is enabled or
// anything is stored, and leaves the dialog open for another try.
QCoro::Task<> consent(std::shared_ptr<ConsentState> state, common::DialogScope<bool> scope) {
  // A second submit while the first one runs, or after the dialog has closed, ends here, so the
  // action is not started twice.
  if (state->submitting || state->closed) co_return;
  auto session = state->session.lock();
  if (!session) co_return;
  engine::Engine* w = &session->window();
  const std::string sessionId = sessionText(*session);
  // The strong reference is dropped before the first wait, so a long action does not keep the
  // session alive. The window pointer and the id were taken while it was still held.
  session.reset();
  auto alive = models::guardSession(state->session);
  state->submitting = true;
  redraw(*state, scope);
  std::exception_ptr failure;
  try {
    co_await alive(state->action());
  } catch (...) {
    engine::rethrowIfOwnerGone();
    failure = std::current_exception();
  }
  if (failure) {
    common::debugPrintWithTrace("Failed to enable Wayland keyboard input consent: ", failure);
    // The flag has to be cleared before the redraw, because the dialog derives its enabled state
    // from it.
    state->submitting = false;
    redraw(*state, scope);
    co_return;
  }
  // The session is locked anew, as it may have ended during the wait.
  if (auto s = state->session.lock()) s->inputModel->isKeyboardInputEnabled = true;
  bool stored = true;
  if (state->remember) {
    stored =
        co_await alive(storeConsent(*w, state->peerId, true, "Failed to persist Wayland keyboard input consent: "));
  }
  // This happens even when the choice was not stored: the user has agreed for this connection, and
  // only later connections will ask again. The toast below reports the failed store.
  setWaylandKeyboardPromptSuppressedForConnection(*w, sessionId);
  closeOnce(*state, scope, true);
  if (state->remember && !stored) common::showToast(*w, common::translate(*w, "Failed"));
}

QWidget* linkButton(engine::Engine& window) {
  auto link = new QPushButton(QString::fromStdString(common::translate(window, "Why this happens")));
  link->setObjectName("waylandWhyLink");
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  common::styleByLook(window, link, [](const common::ThemeData& look) {
    return QString("QPushButton { color: %1; background: transparent; text-decoration: underline; border: none; padding: 0; }")
        .arg(look.accentText.name());
  });
  engine::Engine* w = &window;
  QObject::connect(link, &QPushButton::clicked, [w] { openWaylandKeyboardIssueUrl(*w); });
  return link;
}

// Opens the dialog and waits until it is gone. The builder runs again on each redraw and reads
// everything it shows from the shared state.
QCoro::Task<> showDialog(std::shared_ptr<ConsentState> state, common::OverlayDialogManager& manager) {
  auto alive = engine::guard(&manager);
  common::OverlayDialogManager::Builder<bool> builder = [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    // Both callbacks also reach the dialog as onSubmit and onCancel, which stay set while the
    // action runs. They therefore check for themselves: consent() refuses a second submit, and
    // cancel does nothing while submitting.
    auto submit = [state, scope] { engine::spawn(consent(state, scope)); };
    auto cancel = [state, scope] {
      if (!state->submitting) closeOnce(*state, scope, false);
    };
    const bool idle = !state->submitting;
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               ui.make("body", [&] {
                 return common::msgboxContent(*w, "", "wayland-keyboard-input-disabled-tip",
                                              "wayland-keyboard-input-consent-tip");
               });
               ui.make("link", [&] { return linkButton(*w); })->setEnabled(idle);
               auto box = ui.add<QCheckBox>("remember", [state, scope](QCheckBox* b) {
                 b->setObjectName("waylandRemember");
                 // clicked is emitted for user actions only, so the setChecked call below does not
                 // come back here and cause another redraw.
                 QObject::connect(b, &QCheckBox::clicked, [state, scope](bool on) {
                   state->remember = on;
                   redraw(*state, scope);
                 });
               });
               box->setText(scope.qtr("remember-wayland-keyboard-choice-tip"));
               box->setChecked(state->remember);
               box->setEnabled(idle);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               dialog::cancelAndOk(ui, *w, idle ? std::function<void()>(cancel) : nullptr, idle ? std::function<void()>(submit) : nullptr);
             },
         .maxContentWidth = 500,
         .onSubmit = submit,
         .onCancel = cancel});
  };
  co_await alive(manager.show<bool>(std::move(builder)));
  // However the dialog ended, a consent coroutine that is still running now skips its redraws and
  // its close.
  state->closed = true;
}

// For actions that need no dialog. They are spawned with nobody waiting for them, so a failure is
// logged here.
QCoro::Task<> runLogged(PendingAction action) {
  try {
    co_await action();
  } catch (...) {
    engine::rethrowIfOwnerGone();
    common::debugPrintWithTrace("Failed to type on the peer: ", std::current_exception());
  }
}

}  // namespace

bool isWaylandKeyboardPromptSuppressedForConnection(engine::Engine& window, const std::string& sessionId) {
  return suppressed(window).count(sessionId) > 0;
}

void setWaylandKeyboardPromptSuppressedForConnection(engine::Engine& window, const std::string& sessionId) {
  // The set keeps one entry per connection: suppressing twice changes nothing, and clearing an
  // unknown id is harmless.
  suppressed(window).insert(sessionId);
}

void clearWaylandKeyboardPromptSuppressedForConnection(engine::Engine& window, const std::string& sessionId) {
  suppressed(window).erase(sessionId);
}

bool shouldShowWaylandKeyboardPrompt(engine::Engine& window, bool storedConsent, const std::string& sessionId,
                                     bool waylandPeer) {
  // All three conditions must hold. A Wayland peer without stored consent asks on its first
  // action, but not again on the same connection once the dialog was accepted.
  return waylandPeer && !storedConsent && !isWaylandKeyboardPromptSuppressedForConnection(window, sessionId);
}

void showWaylandKeyboardInputWarningDialog(const std::string&, std::shared_ptr<models::FFI> ffi,
                                           const std::string& peerId, PendingAction action) {
  auto state = std::make_shared<ConsentState>();
  state->action = std::move(action);
  state->peerId = peerId;
  state->session = ffi;
  engine::spawn(showDialog(state, ffi->dialogManager()));
}

// A refusal and a standard exception are both logged and end in false, so the link's click handler
// needs no handling of its own.
bool openWaylandKeyboardIssueUrl(engine::Engine& window) {
  constexpr const char* failed = "Failed to open Wayland keyboard issue URL";
  try {
    if (common::launchWebLink(window, NORVANE_WAYLAND_KEYBOARD_ISSUE_URL)) return true;
    qDebug().noquote() << failed;
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString(std::string(failed) + ": " + error.what());
  }
  return false;
}

void runWithWaylandKeyboardConsent(std::shared_ptr<models::FFI> ffi, const std::string& peerId, PendingAction action) {
  engine::Engine& window = ffi->window();
  const std::string sessionId = sessionText(*ffi);
  const bool stored = common::mainGetPeerBoolOptionSync(window, peerId);
  if (!shouldShowWaylandKeyboardPrompt(window, stored, sessionId, ffi->ffiModel->pi->isWayland())) {
    engine::spawn(runLogged(std::move(action)));
    return;
  }
  // Input goes off before the dialog appears, so it stays off while the question is open.
  // consent() turns it on again after the action has succeeded.
  ffi->inputModel->isKeyboardInputEnabled = false;
  showWaylandKeyboardInputWarningDialog(sessionId, ffi, peerId, std::move(action));
}

// Suppression and keyboard input are reset even when clearing the stored consent failed, so this
// connection loses its permission either way. The toast tells which of the two happened.
QCoro::Task<> resetWaylandKeyboardConsent(std::weak_ptr<models::FFI> session, std::string peerId) {
  auto ffi = session.lock();
  if (!ffi) co_return;
  engine::Engine* w = &ffi->window();
  const std::string sessionId = sessionText(*ffi);
  ffi.reset();
  auto alive = models::guardSession(session);
  const bool done =
      co_await alive(storeConsent(*w, peerId, false, "Failed to clear persisted Wayland keyboard permission: "));
  clearWaylandKeyboardPromptSuppressedForConnection(*w, sessionId);
  if (auto s = session.lock()) s->inputModel->isKeyboardInputEnabled = false;
  common::showToast(*w, common::translate(*w, done ? "Successful" : "Failed"));
}

}  // namespace toolbar
