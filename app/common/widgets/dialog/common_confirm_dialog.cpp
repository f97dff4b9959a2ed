/*
 * Asks for a plain yes or no and runs a callback on yes. The public function returns at once; a
 * spawned coroutine shows the dialog, waits for the answer and calls back.
 */
#include "common/widgets/dialog/common_confirm_dialog.h"

#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"

namespace dialog {

namespace {

// Takes text and callback by value, because the coroutine goes on after the caller's own strings
// may be gone.
QCoro::Task<> confirm(common::OverlayDialogManager* manager, std::string text, std::function<void()> onOk) {
  auto alive = engine::guard(manager);
  common::OverlayDialogManager::Builder<bool> builder = [text](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto ok = [scope] { scope.close(true); };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               auto label = ui.add<QLabel>("text");
               label->setText(QString::fromStdString(text));
               label->setWordWrap(true);
               label->setAlignment(Qt::AlignLeft);
               QFont font = label->font();
               font.setPixelSize(15);
               label->setFont(font);
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, ok); },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  std::optional<bool> answer = co_await alive(manager->show<bool>(std::move(builder)));
  // Runs after the dialog has closed, so the callback may open another one. Cancel gives no value
  // and skips it, and an empty callback is allowed.
  if (answer.value_or(false) && onOk) onOk();
}

}  // namespace

void CommonConfirmDialog(common::OverlayDialogManager& manager, const std::string& text, std::function<void()> onOk) {
  engine::spawn(confirm(&manager, text, std::move(onOk)));
}

}  // namespace dialog
