/*
 * Carries a session's requests for the user to the dialogs, toasts and window that show them. The
 * session is given its DialogSessionView to own, while the view refers back to it weakly and locks
 * that reference in each call, so a request made after the session is gone does nothing or answers
 * false. The locked session supplies the window and dialog manager to use. Prompts go through
 * promptTask, which picks the dialog, and are then spawned, so the caller does not wait for the
 * user's answer.
 */
#include "common/widgets/dialog/dialog_session_view.h"

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/session_toast.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/dialog/elevation_dialogs.h"
#include "common/widgets/dialog/login_dialogs.h"
#include "common/widgets/dialog/session_dialogs.h"
#include "common/widgets/dialog/windows_sessions_dialog.h"
#include "engine/ui_tasks.h"
#include "models/model.h"

namespace dialog {

namespace {

// An ordinary function, not a coroutine: it calls the dialog function that fits the prompt and
// hands its task on. Title and text go only to the prompts that show a message of the session; the
// password, two-factor and login prompts do without them.
QCoro::Task<> promptTask(models::SessionPrompt prompt, const QUuid& sid, common::OverlayDialogManager& d,
                         const std::string& type, const std::string& title, const std::string& text) {
  using models::SessionPrompt;
  switch (prompt) {
    case SessionPrompt::password:
      return enterPasswordDialog(sid, d);
    case SessionPrompt::wrongPassword:
      return wrongPasswordDialog(sid, d, type, title, text);
    case SessionPrompt::twoFactor:
      return enter2FaDialog(sid, d);
    case SessionPrompt::osLogin:
      return enterUserLoginDialog(sid, d, "login_linux_tip", true);
    case SessionPrompt::osLoginAndPassword:
      return enterUserLoginAndPasswordDialog(sid, d, "login_linux_tip", true);
    case SessionPrompt::adminLogin:
      return enterUserLoginDialog(sid, d, "terminal-admin-login-tip", false);
    case SessionPrompt::adminLoginAndPassword:
      return enterUserLoginAndPasswordDialog(sid, d, "terminal-admin-login-tip", false);
    case SessionPrompt::waitForAccept:
      return showWaitAcceptDialog(type, title, text, d);
    case SessionPrompt::blockedByElevation:
      return showOnBlockDialog(sid, type, title, text, d);
    case SessionPrompt::waitForElevation:
      return showWaitUacDialog(sid, d, type);
    case SessionPrompt::elevationError:
      return showElevationError(sid, type, title, text, d);
  }
  // Reached only with a value outside the cases above. With no default label, a compiler that
  // warns about switches can point out a new prompt that lacks a case. The exception leaves
  // through prompt() itself, before anything is spawned.
  throw std::logic_error("unknown session prompt");
}

}  // namespace

void DialogSessionView::showMessageBox(models::MessageBox box) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  // Only onSubmit and, below, reconnect are moved out of the box, since its session, type, texts
  // and link are still read afterwards.
  common::MsgBoxOptions options{.onSubmit = std::move(box.onSubmit), .reconnectTimeout = box.reconnectTimeout};
  if (box.reconnect) {
    // Adapts the session's callback to the signature msgBox takes, passing on forceRelay alone.
    // Without a callback, options.reconnect stays empty rather than holding a wrapper around an
    // empty function, which would throw when called.
    options.reconnect = [reconnect = std::move(box.reconnect)](common::OverlayDialogManager&, const QUuid&,
                                                                bool forceRelay) { reconnect(forceRelay); };
  }
  common::msgBox(ffi->window(), box.session, box.type, box.title, box.text, box.link, ffi->dialogManager(),
                 std::move(options));
}

void DialogSessionView::showMessageDialog(models::MessageDialog dialog) {
  // The namespace must be written out, because a plain showMessageDialog would find this member
  // function first.
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) dialog::showMessageDialog(ffi->dialogManager(), std::move(dialog));
}

void DialogSessionView::prompt(models::SessionPrompt prompt, QUuid session, const std::string& type,
                               const std::string& title, const std::string& text) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  engine::spawn(promptTask(prompt, session, ffi->dialogManager(), type, title, text));
}

void DialogSessionView::askForPrintJob(std::shared_ptr<models::PrintJobPrompt> prompt) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) showPrintPrompt(ffi->dialogManager(), std::move(prompt));
}

void DialogSessionView::askForWindowsSession(QUuid session, const std::string& sessions) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  engine::Engine& window = ffi->window();
  engine::spawn(showWindowsSessionsDialog(common::translate(window, "Multiple Windows sessions found"),
                                          common::translate(window, "Please select the session you want to connect to"),
                                          ffi->dialogManager(), session, sessions));
}

bool DialogSessionView::asksForNoteAtConnectionEnd() {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  // Passes false for closingWindow, so the extra condition about ending the core session does not
  // apply.
  return ffi && allowAskForNoteAtEndOfConnection(ffi, false);
}

QCoro::Task<bool> DialogSessionView::askForNoteAtConnectionEnd(std::string type, std::string title, std::string text) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return []() -> QCoro::Task<bool> { co_return false; }();
  // The type is always passed here, even when it is an empty string, which keeps the dialog out of
  // its closing mode.
  return showConnEndAuditDialogCloseCanceled(std::move(ffi), std::move(type), std::move(title), std::move(text));
}

void DialogSessionView::showConnecting(std::function<void()> onCancel) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) ffi->dialogManager().showLoading("Connecting...", std::move(onCancel));
}

void DialogSessionView::showToast(const std::string& text, std::chrono::milliseconds duration, bool isError) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) common::showSessionToast(ffi->window(), text, duration, isError);
}

void DialogSessionView::showLoadingToast(std::chrono::milliseconds duration) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) common::showLoadingToast(ffi->window(), duration);
}

void DialogSessionView::closeConnection() {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) common::closeConnection(ffi->window());
}

void DialogSessionView::closeDialog(const std::string& tag) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) ffi->dialogManager().dismissByTag(tag);
}

void DialogSessionView::closeAllDialogs() {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) ffi->dialogManager().dismissAll();
}

void showSessionInDialogs(const std::shared_ptr<models::FFI>& session) {
  // The view must not hold the session strongly: as the session owns the view, the two would keep
  // each other alive.
  session->setView(std::make_unique<DialogSessionView>(session));
}

}  // namespace dialog
