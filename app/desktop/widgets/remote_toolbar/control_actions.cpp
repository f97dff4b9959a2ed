/*
 * Carries out Control menu actions against a session that may end at any time. The coroutines lock
 * the weak session, copy out what they need and drop the strong reference before they wait, so a
 * pending call or dialog opened here does not by itself prolong the session. The two plain
 * functions take a live session and start their core calls without waiting for the result.
 */
#include "desktop/widgets/remote_toolbar/control_actions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <chrono>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/shared_state.h"
#include "common/widgets/dialog/audit_note_dialog.h"
#include "common/widgets/login.h"
#include "consts/consts.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "utils/multi_window_manager.h"

namespace toolbar {

namespace {

constexpr std::chrono::seconds kScreenshotWait{30};

}  // namespace

QCoro::Task<> connectWithToken(QPointer<QWidget> context, std::string id, std::weak_ptr<models::FFI> session,
                               common::ConnectOptions options) {
  auto ffi = session.lock();
  if (!ffi) co_return;
  engine::Engine& window = ffi->window();
  // The token has to be read while the session is still held, since the reference is dropped
  // before connecting.
  options.connToken = models::platformFFI(window).ffiBind().sessionGetConnToken(ffi->sessionId);
  ffi.reset();
  co_await common::connect(window, context.data(), std::move(id), std::move(options));
}

QCoro::Task<> sendClipboardKeystrokes(std::weak_ptr<models::FFI> session) {
  auto ffi = session.lock();
  if (!ffi) co_return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) co_return;
  auto& core = models::platformFFI(ffi->window()).ffiBind();
  // Copied because the session may be destroyed once the reference below is released.
  const QUuid sessionId = ffi->sessionId;
  ffi.reset();
  co_await core.sessionInputString(sessionId, text.toStdString());
}

QCoro::Task<> auditNote(std::weak_ptr<models::FFI> session) {
  auto ffi = session.lock();
  if (!ffi) co_return;
  // The window is needed after the reference is dropped, so its address is taken first.
  engine::Engine* w = &ffi->window();
  ffi.reset();
  auto alive = models::guardSession(session);
  if (models::platformFFI(*w).ffiBind().mainGetLocalOption("access_token").empty()) {
    const std::optional<bool> signedIn = co_await alive(login::loginDialog(*w));
    // An empty result and false both end here; only a completed sign-in goes on to the note.
    if (signedIn != true) co_return;
    engine::EncodableValue argument = std::string();
    // The sign-in took place in this window, so the main window is told to load the current user
    // again before the note opens.
    co_await alive(utils::kestrioWinManager(*w).call(consts::WindowType::Main, "refresh_current_user", argument));
  }
  // Locked anew, because the session can end while the sign-in dialog is open.
  if (auto s = session.lock()) co_await alive(dialog::showAuditDialog(s));
}

void toggleBlockInput(models::FFI& ffi, const std::string& peerId) {
  engine::Engine& window = ffi.window();
  auto& blocked = shared_state::BlockInputState.find(window, peerId);
  const std::string value = std::string(blocked.get() ? "un" : "") + "block-input";
  engine::spawn(models::platformFFI(window).ffiBind().sessionToggleOption(ffi.sessionId, value));
  blocked.set(!blocked.get());
}

void takeScreenshot(models::FFI& ffi) {
  engine::Engine& window = ffi.window();
  const int display = ffi.ffiModel->pi->currentDisplay;
  // This check must come before the cast below, which would turn -1 into a huge display index.
  if (display == -1) {
    common::msgBox(window, ffi.sessionId, "custom-nook-nocancel-hasclose-info", "Take screenshot",
                   "screenshot-merged-screen-not-supported-tip", "", ffi.dialogManager());
    return;
  }
  engine::spawn(models::platformFFI(window).ffiBind().sessionTakeScreenshot(ffi.sessionId, static_cast<size_t>(display)));
  std::weak_ptr<models::FFI> weak = ffi.shared_from_this();
  // A set timer marks a screenshot as pending, and the control list reads it to replace the action
  // with a progress label. The session owns the timer, so its callback holds the session weakly; a
  // strong reference would form a cycle until it fires.
  ffi.ffiModel->screenshotTimer = std::make_unique<common::OneShotTimer>(&window, kScreenshotWait, [weak] {
    if (auto s = weak.lock()) s->ffiModel->screenshotTimer.reset();
  });
}

}  // namespace toolbar
