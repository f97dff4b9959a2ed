/*
 * Builds two dialogs on the window's address book model: one edits a peer's note, the other sets,
 * changes or removes a peer's shared password. Each keeps its text and its flags in shared
 * pointers that the builder and the button handlers capture, so they outlive the opening call and
 * keep their values if the builder runs again. Submitting starts a coroutine that waits for the
 * model and then closes the dialog through its scope. While inProgress is set, a further submit is
 * ignored and the progress bar is given that state.
 */
#include "common/widgets/dialog/ab_peer_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/toast.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/peer_icons.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace dialog {

namespace {

constexpr int kAbNoteMaxLength = 300;
const QColor kAccent = QColor::fromRgba(0xFF489DFA);

using Scope = common::DialogScope<bool>;

// The strings are taken by value because the coroutine goes on after the handler that started it
// has returned. The dialog closes only after the wait.
QCoro::Task<> storeNote(Scope scope, std::string id, std::string note) {
  engine::Engine& window = scope.window();
  auto alive = engine::guard(window);
  co_await alive(models::globalFFI(window).abModel->changeNote(id, note));
  scope.close(true);
}

// An empty password is what the Remove button sends. The dialog closes whether or not the change
// was stored: true comes with a toast, false without one.
QCoro::Task<> storePassword(Scope scope, std::shared_ptr<engine::Observable<bool>> inProgress, std::string book,
                            std::string id, std::string password) {
  engine::Engine& window = scope.window();
  auto alive = engine::guard(window);
  inProgress->set(true);
  const bool stored = co_await alive(models::globalFFI(window).abModel->changeSharedPassword(book, id, password));
  // Lowered before the outcome is looked at, so both outcomes leave the flag clear.
  inProgress->set(false);
  if (stored) common::showToast(window, common::translate(window, "Successful"));
  scope.close(stored);
}

}  // namespace

void editAbPeerNoteDialog(engine::Engine& window, const std::string& id) {
  // The working copy of the note: it starts from the stored text, follows the field and is what
  // submit sends. Cancelling just drops it.
  auto note = std::make_shared<QString>(QString::fromStdString(models::globalFFI(window).abModel->getPeerNote(id)));
  auto inProgress = std::make_shared<engine::Observable<bool>>(false);
  common::OverlayDialogManager::Builder<bool> builder = [id, note, inProgress](const Scope& scope) {
    engine::Engine& w = scope.window();
    auto cancel = [scope] { scope.close(); };
    auto submit = [scope, id, note, inProgress] {
      if (inProgress->get()) return;
      // Set before the coroutine starts, so that a second submit meets the check above and the
      // note is not sent twice.
      inProgress->set(true);
      engine::spawn(storeNote(scope, id, note->toStdString()));
    };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { titleText(ui, scope.qtr("Edit note")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               ui.add<QLabel>("noteLabel")->setText(scope.qtr("Note"));
               auto field = ui.make("note", [&] {
                 auto made = new NoteTextField(cancel, QString(), kAbNoteMaxLength);
                 // Filled from the working copy rather than from the model, so a field built anew
                 // shows what was typed so far.
                 made->setPlainText(*note);
                 // Filling the field leaves the cursor at the start; from the end, typing
                 // continues the existing note.
                 made->moveCursor(QTextCursor::End);
                 // Connected after the field is filled, so only later changes are copied back.
                 // With the field as context, the connection ends when the field is destroyed.
                 QObject::connect(made, &QPlainTextEdit::textChanged, made, [note, made] { *note = made->toPlainText(); });
                 return made;
               });
               // The field may be one to three text lines high, plus 12 pixels: with a line
               // spacing of 16 that is 28 to 60.
               const int line = field->fontMetrics().lineSpacing();
               field->setMinimumHeight(line + 12);
               field->setMaximumHeight(3 * line + 12);
               common::dialogProgressBar(ui, inProgress->get());
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, w, cancel, submit); },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  common::showDetached(models::globalFFI(window).dialogManager(), std::move(builder), {.tag = "ab-peer-note"});
}

void setSharedAbPasswordDialog(engine::Engine& window, const std::string& bookName, const models::Peer& peer) {
  auto password = std::make_shared<common::TextController>();
  auto inProgress = std::make_shared<engine::Observable<bool>>(false);
  // True at first because the field opens empty, even for a peer that already has a password; the
  // listener below updates it as the text changes.
  auto okDisabled = std::make_shared<engine::Observable<bool>>(true);
  auto typed = std::make_shared<engine::Subscription>(
      password->listen([password, okDisabled] { okDisabled->set(password->text().empty()); }));
  // What the dialog needs from the peer and the book is read now and captured by value, so the
  // handlers do not depend on the caller's peer staying alive.
  const bool hasPassword = !peer.password.isEmpty();
  const bool personal = models::globalFFI(window).abModel->current().isPersonal();
  const std::string id = peer.id.toStdString();
  common::OverlayDialogManager::Builder<bool> builder = [=](const Scope& scope) {
    (void)typed;  // the button follows the field while the dialog lives
    engine::Engine& w = scope.window();
    auto cancel = [scope] { scope.close(); };
    // The common path of OK and Remove: one check of the flag keeps either from starting while a
    // change is under way. The flag itself is raised in storePassword.
    auto change = [scope, inProgress, bookName, id](std::string text) {
      if (inProgress->get()) return;
      engine::spawn(storePassword(scope, inProgress, bookName, id, std::move(text)));
    };
    auto ok = [change, password, okDisabled] {
      // The dialog's submit also uses this handler, so the check has to be here and not just on
      // the button. Without it, submitting an empty field would send the empty text that means
      // removal.
      if (!okDisabled->get()) change(password->text());
    };
    return common::customAlertDialog(
        scope.ui(),
        {.title =
             [&](engine::ViewBuilder& ui) {
               ui.row("title", [&] {
                 ui.stretch();
                 ui.add<QLabel>("key")->setPixmap(peer_icons::icon("key", 22, kAccent));
                 titleText(ui, scope.qtr(hasPassword ? "Change Password" : "Set shared password"));
                 ui.stretch();
               });
             },
         .content =
             [&](engine::ViewBuilder& ui) {
               ui.make("password", [&] {
                 auto made = new common::PasswordWidget(w, {.controller = password});
                 QLineEdit* edit = made->field()->edit();
                 // Appended to the style the field already has, since setStyleSheet replaces the
                 // whole sheet.
                 edit->setStyleSheet(edit->styleSheet() + " QLineEdit { lineedit-password-character: 8226; }");
                 return made;
               });
               // The sharing warning is left out for a personal book.
               if (!personal) {
                 auto warning = ui.row("warning", [&] {
                   ui.add<QLabel>("warningIcon")->setPixmap(peer_icons::icon("info", 16, QColor(0xFFFFA000)));
                   auto tip = ui.add<QLabel>("warningTip");
                   // Wrapping together with the expanding width lets a long translated tip use
                   // several lines beside the icon.
                   tip->setWordWrap(true);
                   tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                   tip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                   tip->setStyleSheet("font-size: 12px;");
                   tip->setText(scope.qtr("share_warning_tip"));
                 });
                 warning->setObjectName("shareWarning");
               }
               common::dialogProgressBar(ui, inProgress->get());
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               common::dialogButton(ui, w, "Cancel", cancel, {.icon = closeIcon(), .isOutline = true});
               // Offered only when the peer had a password as the dialog was opened. It sends the
               // empty text directly to change, past the check in ok that refuses an empty field.
               if (hasPassword) {
                 common::dialogButton(ui, w, "Remove", [change] { change(""); },
                                      {.icon = QIcon(peer_icons::icon("delete", 16, Qt::white)),
                                       .buttonStyle = "QPushButton { background: #F44336; }"});
               }
               common::dialogButton(ui, w, "OK", okDisabled->get() ? std::function<void()>() : ok, {.icon = doneIcon()});
             },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  common::showDetached(models::globalFFI(window).dialogManager(), std::move(builder), {.tag = "ab-shared-password"});
}

}  // namespace dialog
