/*
 * Runs a dialog as a spawned coroutine, so that plain functions can open one without awaiting it,
 * and supplies the button row and text helpers such dialogs share. The closing value is dropped,
 * so a dialog opened this way has to do its work in its button callbacks.
 */
#include "common/widgets/dialog/window_dialog.h"

#include <QString>

#include "common/widgets/dialog/session_dialog_parts.h"
#include "engine/ui_tasks.h"

namespace dialog {

namespace {

// Takes the builder by value, so that the coroutine owns it while the dialog is open.
QCoro::Task<> waitForClose(engine::Engine* window, common::OverlayDialogManager::Builder<bool> builder,
                           common::DialogOptions options) {
  std::optional<bool> closed = co_await common::windowDialogManager(*window).show<bool>(std::move(builder), options);
  (void)closed;
}

}  // namespace

// Returns while the dialog may still be open, so the builder must own what it captures; references
// to the caller's locals would dangle.
void showWindowDialog(engine::Engine& window, common::OverlayDialogManager::Builder<bool> builder,
                      common::DialogOptions options) {
  engine::spawn(waitForClose(&window, std::move(builder), std::move(options)));
}

void cancelAndOk(engine::ViewBuilder& ui, engine::Engine& window, std::function<void()> cancel, std::function<void()> ok,
                 CancelAndOkOptions options) {
  common::DialogButtonOptions cancelLook{.isOutline = true};
  common::DialogButtonOptions okLook;
  // Without withIcons both buttons keep the default icon of their options.
  if (options.withIcons) {
    cancelLook.icon = closeIcon();
    okLook.icon = doneIcon();
  }
  common::dialogButton(ui, window, "Cancel", std::move(cancel), cancelLook);
  common::dialogButton(ui, window, options.okLabel, std::move(ok), okLook);
}

std::optional<std::string> errorOrNone(const std::string& error) {
  return error.empty() ? std::nullopt : std::optional(error);
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace dialog
