/*
 * Decides how a session page asks before closing: through the end-of-connection note where that is
 * allowed, else through a plain message box.
 */
#include "common/widgets/dialog/client_close.h"

#include <optional>

#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"

namespace dialog {

QCoro::Task<> clientClose(QUuid sessionId, std::shared_ptr<models::FFI> ffi) {
  if (!ffi) co_return;
  engine::Engine& window = ffi->window();
  auto alive = engine::guard(window);
  // Checked here first because the note dialog also answers false when it is not allowed, which
  // would close the connection unasked.
  if (allowAskForNoteAtEndOfConnection(ffi, true)) {
    const bool cancelled =
        co_await alive(showConnEndAuditDialogCloseCanceled(ffi, std::nullopt, std::nullopt, std::nullopt));
    if (!cancelled) common::closeConnection(window);
    co_return;
  }
  common::msgBox(window, sessionId, "info", "Close", "Are you sure to close the connection?", "",
                 ffi->dialogManager());
}

}  // namespace dialog
