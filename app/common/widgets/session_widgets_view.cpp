/*
 * Puts a session's requests to the user on screen as dialogs, toasts and a floating chat window.
 * Each method first locks the weak session pointer and uses the dialog manager, window or chat
 * model found there, so a request that comes after the session has gone shows nothing and a
 * question gets a negative or empty answer. Prompts are spawned and left to run, while the
 * questions hand their task back for the caller to await. showChat and hideChat work as a pair
 * through the window pointer kept in the chat model.
 */
#include "common/widgets/session_widgets_view.h"

#include <algorithm>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/session_toast.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/dialog/elevation_dialogs.h"
#include "common/widgets/dialog/file_dialogs.h"
#include "common/widgets/dialog/login_dialogs.h"
#include "common/widgets/dialog/session_dialogs.h"
#include "common/widgets/dialog/windows_sessions_dialog.h"
#include "common/widgets/overlay/chat_window.h"
#include "common/widgets/overlay/overlay.h"
#include "engine/ui_tasks.h"
#include "models/chat_model.h"
#include "models/model.h"

namespace widgets {

namespace {

// Picks the dialog for a prompt and returns that dialog's task. It is a plain function, not a
// coroutine, so the choice is made, and the throw at the end happens, during the call itself.
QCoro::Task<> promptTask(models::SessionPrompt prompt, const QUuid& sid, common::OverlayDialogManager& d,
                         const std::string& type, const std::string& title, const std::string& text) {
  using models::SessionPrompt;
  switch (prompt) {
    case SessionPrompt::password:
      return dialog::enterPasswordDialog(sid, d);
    case SessionPrompt::wrongPassword:
      return dialog::wrongPasswordDialog(sid, d, type, title, text);
    case SessionPrompt::twoFactor:
      return dialog::enter2FaDialog(sid, d);
    // The osLogin and adminLogin cases open the same two dialogs and differ only in the tip's key
    // and the last flag.
    case SessionPrompt::osLogin:
      return dialog::enterUserLoginDialog(sid, d, "login_linux_tip", true);
    case SessionPrompt::osLoginAndPassword:
      return dialog::enterUserLoginAndPasswordDialog(sid, d, "login_linux_tip", true);
    case SessionPrompt::adminLogin:
      return dialog::enterUserLoginDialog(sid, d, "terminal-admin-login-tip", false);
    case SessionPrompt::adminLoginAndPassword:
      return dialog::enterUserLoginAndPasswordDialog(sid, d, "terminal-admin-login-tip", false);
    case SessionPrompt::waitForAccept:
      return dialog::showWaitAcceptDialog(type, title, text, d);
    case SessionPrompt::blockedByElevation:
      return dialog::showOnBlockDialog(sid, type, title, text, d);
    case SessionPrompt::waitForElevation:
      return dialog::showWaitUacDialog(sid, d, type);
    case SessionPrompt::elevationError:
      return dialog::showElevationError(sid, type, title, text, d);
  }
  // Reached only by a value that none of the cases names. The exception goes straight to the
  // caller of prompt(), before anything is spawned.
  throw std::logic_error("unknown session prompt");
}

}  // namespace

void SessionWidgetsView::showMessageBox(models::MessageBox box) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  common::MsgBoxOptions options{.onSubmit = std::move(box.onSubmit), .reconnectTimeout = box.reconnectTimeout};
  // The wrapper is made only when the box can reconnect. Without this test options.reconnect would
  // look set even for an empty function, and calling it would throw std::bad_function_call. The
  // wrapper drops the dialog manager and session id it is handed, as the box's function takes just
  // the relay choice.
  if (box.reconnect) {
    options.reconnect = [reconnect = std::move(box.reconnect)](common::OverlayDialogManager&, const QUuid&,
                                                                bool forceRelay) { reconnect(forceRelay); };
  }
  common::msgBox(ffi->window(), box.session, box.type, box.title, box.text, box.link, ffi->dialogManager(),
                 std::move(options));
}

void SessionWidgetsView::showMessageDialog(models::MessageDialog dialog) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (ffi) dialog::showMessageDialog(ffi->dialogManager(), std::move(dialog));
}

void SessionWidgetsView::prompt(models::SessionPrompt prompt, QUuid session, const std::string& type,
                                const std::string& title, const std::string& text) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  // Does not wait for the dialog: the call returns while the prompt is still open.
  engine::spawn(promptTask(prompt, session, ffi->dialogManager(), type, title, text));
}

void SessionWidgetsView::askForPrintJob(std::shared_ptr<models::PrintJobPrompt> prompt) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (ffi) dialog::showPrintPrompt(ffi->dialogManager(), std::move(prompt));
}

void SessionWidgetsView::askForWindowsSession(QUuid session, const std::string& sessions) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  engine::Engine& window = ffi->window();
  engine::spawn(dialog::showWindowsSessionsDialog(common::translate(window, "Multiple Windows sessions found"),
                                          common::translate(window, "Please select the session you want to connect to"),
                                          ffi->dialogManager(), session, sessions));
}

bool SessionWidgetsView::asksForNoteAtConnectionEnd() {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  return ffi && dialog::allowAskForNoteAtEndOfConnection(ffi, false);
}

QCoro::Task<bool> SessionWidgetsView::askForNoteAtConnectionEnd(std::string type, std::string title, std::string text) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  // This method is no coroutine, so a finished answer needs a small one of its own. The lambda
  // captures nothing, which is why its task may outlive the lambda object; a capture here would
  // dangle once the task resumed. The questions below use the same form with an empty optional.
  if (!ffi) return []() -> QCoro::Task<bool> { co_return false; }();
  return dialog::showConnEndAuditDialogCloseCanceled(std::move(ffi), std::move(type), std::move(title),
                                                     std::move(text));
}

void SessionWidgetsView::showConnecting(std::function<void()> onCancel) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (ffi) ffi->dialogManager().showLoading("Connecting...", std::move(onCancel));
}

void SessionWidgetsView::showWaiting(const std::string& text) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (ffi) ffi->dialogManager().showLoading(text);
}

// An empty result is also what the caller gets when the session is gone. forAll is a shared
// pointer, so the flag lasts as long as either the caller or the dialog holds it.
QCoro::Task<std::optional<bool>> SessionWidgetsView::askWhetherToOverwrite(std::string title, std::string path,
                                                                           bool showIdentical,
                                                                           std::shared_ptr<bool> forAll) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }();
  return dialog::askOverwrite(ffi->dialogManager(), std::move(title), std::move(path), showIdentical,
                              std::move(forAll));
}

QCoro::Task<std::optional<bool>> SessionWidgetsView::askWhetherToRemove(std::string title, std::string content,
                                                                        bool showForAll, std::shared_ptr<bool> forAll) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }();
  return dialog::askRemove(ffi->dialogManager(), std::move(title), std::move(content), showForAll, std::move(forAll));
}

QCoro::Task<std::optional<std::string>> SessionWidgetsView::askForNewName(std::string name, models::RenameCheck check) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return []() -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; }();
  return dialog::askRename(ffi->dialogManager(), std::move(name), std::move(check));
}

void SessionWidgetsView::showToast(const std::string& text, std::chrono::milliseconds duration, bool isError) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (ffi) common::showSessionToast(ffi->window(), text, duration, isError);
}

void SessionWidgetsView::showLoadingToast(std::chrono::milliseconds duration) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) common::showLoadingToast(ffi->window(), duration);
}

void SessionWidgetsView::showChat(QPointF position) {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  models::ChatModel& chat = *ffi->chatModel;
  // The overlay state is empty until something gives the chat model one; without it there is
  // nowhere to put the window.
  const std::shared_ptr<widgets::BlockableOverlayState>& state = chat.overlayState;
  if (!state) return;
  state->setMiddleBlocked(true);
  common::OverlayHost* host = state->key()->host();
  if (!host) return;
  auto* entry = new widgets::DraggableChatWindow(chat, position);
  // The callback holds the chat model by reference, and that model belongs to the session. The
  // guard is therefore tested before chat is touched. A press on a window that is already active
  // changes nothing.
  entry->onPointerDown = [&chat, alive = models::guardSession(session_)] {
    if (!alive || chat.chatWindowActive.get()) return;
    chat.chatWindowActive.set(true);
    // Read from the model again rather than from state above, because the overlay can be replaced
    // while the window is open.
    chat.overlayState->setMiddleBlocked(true);
  };
  host->insert(entry);
  entry->show();
  // hideChat finds the window through this pointer and treats a null one as no window open, so it
  // has to be set for every window shown.
  chat.chatWindowEntry = entry;
  chat.requestChatInputFocus();
}

void SessionWidgetsView::hideChat() {
  std::shared_ptr<models::FFI> ffi = session_.lock();
  if (!ffi) return;
  models::ChatModel& chat = *ffi->chatModel;
  if (!chat.chatWindowEntry) return;
  if (chat.overlayState) chat.overlayState->setMiddleBlocked(false);
  QWidget* entry = chat.chatWindowEntry;
  // Cleared before the window is taken down, so code that runs during the removal already sees the
  // chat as closed.
  chat.chatWindowEntry = nullptr;
  common::OverlayHost* host = chat.overlayState ? chat.overlayState->key()->host() : nullptr;
  // The overlay may have changed since showChat, so the window is removed through the host only if
  // that host still lists it. A missing overlay or host counts as not listed. In that case
  // deleteLater destroys the window back in the event loop, which lets a handler of the window
  // that led here finish first.
  const bool onHost = host && std::find(host->entries().begin(), host->entries().end(), entry) != host->entries().end();
  if (onHost) {
    host->remove(entry);
  } else {
    entry->deleteLater();  // the overlay it stood on was replaced
  }
}

void SessionWidgetsView::closeConnection(const std::optional<std::string>& peerId) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) common::closeConnection(ffi->window(), peerId);
}

void SessionWidgetsView::closeDialog(const std::string& tag) {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) ffi->dialogManager().dismissByTag(tag);
}

void SessionWidgetsView::closeAllDialogs() {
  if (std::shared_ptr<models::FFI> ffi = session_.lock()) ffi->dialogManager().dismissAll();
}

// The session owns the view and the view refers back only weakly, so the two do not keep each
// other alive.
void installSessionWidgets(const std::shared_ptr<models::FFI>& session) {
  session->setView(std::make_unique<SessionWidgetsView>(session));
}

}  // namespace widgets
