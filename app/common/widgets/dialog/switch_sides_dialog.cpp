/*
 * Asks for confirmation before switching sides with a peer and runs the switch when the user
 * agrees. The OK button and the dialog's submit action share one handler, which spawns a coroutine
 * that awaits the core's request and then closes the dialog with true or false. The dialog stays
 * open during that wait, so a flag shared by its builds holds back a second request.
 */
#include "common/widgets/dialog/switch_sides_dialog.h"

#include <QDebug>
#include <memory>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

// Awaits the switch; the tab of the peer closes (and the dialog with it) only when it succeeded.
QCoro::Task<> switchSides(engine::Engine& window, QUuid sessionId, std::string peerId,
                          common::DialogScope<bool> scope) {
  auto alive = engine::guard(window);
  try {
    co_await alive(models::platformFFI(window).ffiBind().sessionSwitchSides(sessionId));
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to switch sides: " + QString::fromUtf8(error.what());
    scope.close(false);
    co_return;
  }
  common::closeConnection(window, peerId);
  scope.close(true);
}

}  // namespace

QCoro::Task<> showConfirmSwitchSidesDialog(QUuid sessionId, std::string peerId,
                                           common::OverlayDialogManager& dialogManager) {
  auto alive = engine::guard(&dialogManager);
  // Made outside the builder and captured as a shared pointer: each run of the builder creates a
  // new submit handler, but they all test the same flag, so a rebuild does not allow a second
  // switch.
  auto switching = std::make_shared<bool>(false);
  common::OverlayDialogManager::Builder<bool> builder = [sessionId, peerId,
                                                          switching](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto submit = [w, scope, sessionId, peerId, switching] {
      if (*switching) return;  // one switch per showing
      *switching = true;
      // The coroutine takes the ids and the scope by value, so it keeps its own copies across the
      // await.
      engine::spawn(switchSides(*w, sessionId, peerId, scope));
    };
    auto cancel = [scope] { scope.close(false); };
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               ui.make("body", [&] {
                 return common::msgboxContent(*w, "info", "Switch Sides",
                                              "Please confirm if you want to share your desktop?");
               });
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               dialog::cancelAndOk(ui, *w, cancel, submit);
             },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

}  // namespace dialog
