/*
 * Confirms the closing of a window's tabs and remembers whether to ask again. closeAllTabsAsked is
 * the gate: it consults the stored option, awaits closeConfirmDialog where needed and then clears
 * the controller. The checkbox state sits in a shared bool, which OK hands to storeChoice, so a
 * cancelled dialog leaves the option as it was.
 */
#include "common/widgets/dialog/close_confirm_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/warning_title.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"

namespace dialog {
namespace {

QCoro::Task<> storeChoice(engine::Engine* window, bool confirm) {
  co_await common::mainSetLocalBoolOption(*window, kConfirmClosingTabs, confirm);
}

}  // namespace

QCoro::Task<bool> closeConfirmDialog(engine::Engine& window) {
  // Starts ticked, which matches the option's value whenever closeAllTabsAsked opens the dialog.
  auto confirm = std::make_shared<bool>(true);
  auto builder = [confirm](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto submit = [scope, confirm, w] {
      // Spawned so that closing need not wait for the write. An unticked box stores false, and the
      // next closing of several tabs then goes ahead without a question.
      engine::spawn(storeChoice(w, *confirm));
      scope.close(true);
    };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(), {
                        .title =
                            [&](engine::ViewBuilder& ui) {
                              common::warningTitleRow(ui, scope.qtr("Warning"));
                            },
                        .content =
                            [&](engine::ViewBuilder& ui) {
                              ui.add<QLabel>("text")->setText(scope.qtr("Disconnect all devices?"));
                              auto box = ui.add<QCheckBox>("confirm", [confirm](QCheckBox* b) {
                                b->setChecked(*confirm);
                                QObject::connect(b, &QCheckBox::toggled, [confirm](bool on) { *confirm = on; });
                              });
                              box->setText(scope.qtr("Confirm before closing multiple tabs"));
                            },
                        .actions =
                            [&](engine::ViewBuilder& ui) {
                              dialog::cancelAndOk(ui, *w, cancel, submit);
                            },
                        .maxContentWidth = 500,
                        .onSubmit = submit,
                        .onCancel = cancel,
                    });
  };
  std::optional<bool> answer = co_await common::windowDialogManager(window).show<bool>(builder);
  // Cancel closes without a value, which counts as a refusal.
  co_return answer.value_or(false);
}

QCoro::Task<bool> closeAllTabsAsked(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller) {
  auto alive = engine::guard(window);
  // A single tab closes without a question, whatever the option says.
  if (controller->length() >= 2 && common::mainGetLocalBoolOptionSync(window, kConfirmClosingTabs)) {
    bool confirmed = co_await alive(closeConfirmDialog(window));
    // Returns before clear(), so a refusal leaves the tabs untouched.
    if (!confirmed) co_return false;
  }
  controller->clear();
  co_return true;
}

}  // namespace dialog
