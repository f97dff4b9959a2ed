/*
 * Builds a one-button dialog from a copied text and hands it to the window's dialog manager
 * without waiting for a result. OK, submit and cancel share one callback, which closes the dialog
 * with no value.
 */
#include "common/widgets/dialog/exist_in_dialog.h"

#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "engine/ui_tasks.h"
#include "models/model.h"

namespace dialog {

void existInDialog(engine::Engine& window, const std::string& books) {
  common::OverlayDialogManager& manager = models::globalFFI(window).dialogManager();
  // The manager keeps the builder beyond this call's own statements, so it holds its own copy of
  // books rather than the caller's reference.
  common::OverlayDialogManager::Builder<bool> builder = [books](const common::DialogScope<bool>& scope) {
    auto close = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(), {.title = [&](engine::ViewBuilder& ui) { titleText(ui, scope.qtr("Exist in")); },
                     .content =
                         [&](engine::ViewBuilder& ui) {
                           auto text = ui.add<QLabel>("books");
                           text->setObjectName("existInBooks");
                           // Plain text keeps a book name that contains markup literal; the
                           // default format of a QLabel would detect and render it.
                           text->setTextFormat(Qt::PlainText);
                           text->setWordWrap(true);
                           text->setText(QString::fromStdString(books));
                         },
                     .actions = [&](engine::ViewBuilder& ui) { common::dialogButton(ui, scope.window(), "OK", close); },
                     .onSubmit = close,
                     .onCancel = close});
  };
  common::showDetached(manager, std::move(builder), {.tag = "ab-exist-in"});
}

}  // namespace dialog
