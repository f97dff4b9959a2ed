/*
 * Asks whether to restart the peer device and sends the restart for the session when the answer is
 * yes. The dialog yields true from OK and no value from Cancel; the coroutine waits for that
 * answer and calls the core after it. The peer is named in the question from its user name, host
 * name and id.
 */
#include "common/widgets/dialog/restart_remote_device_dialog.h"

#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/warning_title.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "models/peer_info.h"
#include "models/platform_model.h"

namespace dialog {

// The question stands on its own line above the peer: user "ann", host "desk" and id "42" give
// "ann@desk(42) ?" on the second line.
std::string restartRemoteDeviceText(const std::string& question, const models::PeerInfo& pi, const std::string& id) {
  return question + " \n" + pi.username + "@" + pi.hostname + "(" + id + ") ?";
}

QCoro::Task<> showRestartRemoteDevice(const models::PeerInfo& pi, std::string id, QUuid sessionId,
                                      common::OverlayDialogManager& dialogManager) {
  auto alive = engine::guard(&dialogManager, dialogManager.window());
  // The builder keeps this pointer and reads the peer each time it runs, so pi must outlive the
  // dialog. The id was taken by value and is copied instead.
  const models::PeerInfo* info = &pi;
  common::OverlayDialogManager::Builder<bool> builder = [info, id](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto ok = [scope] { scope.close(true); };
    auto cancel = [scope] { scope.close(); };
    const std::string text = restartRemoteDeviceText(scope.translate("Are you sure you want to restart"), *info, id);
    return common::customAlertDialog(
        scope.ui(),
        {.title =
             [&](engine::ViewBuilder& ui) {
               common::warningTitleRow(ui, scope.qtr("Restart remote device"));
             },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto label = ui.add<QLabel>("text");
               // User and host names come from the peer; as plain text, markup in them is shown
               // literally rather than rendered.
               label->setTextFormat(Qt::PlainText);
               label->setText(QString::fromStdString(text));
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               cancelAndOk(ui, *w, cancel, ok, {.withIcons = true});
             },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  // Fetched before the wait, so that the manager need not be asked for it afterwards.
  engine::Engine* window = &dialogManager.window();
  std::optional<bool> answer = co_await alive(dialogManager.show<bool>(std::move(builder)));
  // A dialog closed without a value counts as a refusal, the same as false.
  if (!answer.value_or(false)) co_return;
  co_await alive(models::platformFFI(*window).ffiBind().sessionRestartRemoteDevice(sessionId));
}

}  // namespace dialog
