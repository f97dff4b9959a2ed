/*
 * Asks for confirmation under a given title and runs the caller's coroutine when the user agrees.
 * OK and the dialog's submit share one handler, which starts confirm; that closes the dialog with
 * true once the work is done. Cancelling closes it without a value and without running the work.
 * The function itself returns no answer, so whatever must follow a confirmation belongs in submit.
 */
#include "common/widgets/delete_confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/peer_icons.h"
#include "models/model.h"

namespace dialog {

namespace {

constexpr int kTitleWidth = 440;  // the dialog's 500 less the bin and the spacing

// Both parameters are taken by value, so the coroutine keeps the callable and the scope alive
// while it is suspended. The dialog stays open until submit ends; if submit throws, the close is
// not reached.
QCoro::Task<> confirm(std::function<QCoro::Task<>()> submit, common::DialogScope<bool> scope) {
  co_await submit();
  scope.close(true);
}

}  // namespace

void deleteConfirmDialog(engine::Engine& window, std::function<QCoro::Task<>()> submit, const std::string& title) {
  common::OverlayDialogManager& manager = models::globalFFI(window).dialogManager();
  // submit and title are captured as copies because the dialog's handlers outlive this call and
  // the caller's title.
  common::showDetached<bool>(manager, [submit, title](const common::DialogScope<bool>& scope) {
        auto ok = [scope, submit] { engine::spawn(confirm(submit, scope)); };
        auto cancel = [scope] { scope.close(); };
        engine::Engine& w = scope.window();
        return common::customAlertDialog(
            scope.ui(), {.title =
                             [&](engine::ViewBuilder& ui) {
                               // The stretches on both sides keep the icon and the label together
                               // in the middle.
                               ui.row({}, [&] {
                                 ui.stretch();
                                 ui.add<QLabel>()->setPixmap(peer_icons::icon("delete", 22, QColor(Qt::red)));
                                 auto label = ui.make("title", [&] {
                                   // One line: a long title is cut with an ellipsis.
                                   return new common::ElidedLabel(QString::fromStdString(title), kTitleWidth);
                                 });
                                 label->setObjectName("deleteTitle");
                                 ui.stretch();
                               });
                             },
                         .actions =
                             [&](engine::ViewBuilder& ui) {
                               cancelAndOk(ui, w, cancel, ok, {.withIcons = true});
                             },
                         .onSubmit = ok,
                         .onCancel = cancel});
      }, {.tag = "delete-peers"});
}

}  // namespace dialog
