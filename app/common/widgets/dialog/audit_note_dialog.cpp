/*
 * Shows a session's note for editing and sends it on OK. The text lives in a shared string, seeded
 * with the last note from the core; the field writes each change back into it, and OK reads it
 * from there. The session id is copied up front, so the callbacks need no access to the session
 * object. The coroutine ends when the dialog does.
 */
#include "common/widgets/dialog/audit_note_dialog.h"

#include <QLabel>
#include <QString>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

constexpr int kNoteWidth = 250;
constexpr int kNoteHeight = 120;

}  // namespace

QCoro::Task<> showAuditDialog(std::shared_ptr<models::FFI> ffi) {
  if (!ffi) co_return;
  common::OverlayDialogManager& dialogs = ffi->dialogManager();
  auto alive = engine::guard(&dialogs);
  const QUuid sessionId = ffi->sessionId;
  auto note = std::make_shared<QString>(
      QString::fromStdString(models::platformFFI(ffi->window()).ffiBind().sessionGetLastAuditNote(sessionId)));
  common::OverlayDialogManager::Builder<bool> builder = [note, sessionId](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto ok = [scope, w, note, sessionId] {
      // The sending is spawned and not awaited, so the dialog closes at once whatever becomes of
      // the request.
      engine::spawn(models::platformFFI(*w).ffiBind().sessionSendNote(sessionId, note->toStdString()));
      scope.close(true);
    };
    auto cancel = [scope] { scope.close(false); };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { titleText(ui, scope.qtr("Note")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto field = ui.make("note", [&] {
                 // The field consumes Escape itself, so it needs the cancel callback to close the
                 // dialog.
                 auto made = new NoteTextField(cancel);
                 made->setPlaceholderText(scope.qtr("input note here"));
                 made->setPlainText(*note);
                 // setPlainText leaves the cursor at the start; this lets the user continue after
                 // the existing note.
                 made->moveCursor(QTextCursor::End);
                 QObject::connect(made, &QPlainTextEdit::textChanged, made, [note, made] { *note = made->toPlainText(); });
                 return made;
               });
               field->setFixedSize(kNoteWidth, kNoteHeight);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               dialog::cancelAndOk(ui, *w, cancel, ok);
             },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  co_await alive(dialogs.show<bool>(std::move(builder)));
}

}  // namespace dialog
