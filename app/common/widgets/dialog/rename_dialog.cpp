/*
 * Shows a one-field dialog for editing a name and hands the accepted text to the caller's
 * callback. The text controller and the error are held by shared pointers, because the function
 * returns while the dialog is still open. OK runs the optional validator first and reaches submit
 * and the close after it when the text passes; a refused text leaves the dialog open with its
 * error. Cancel and Escape share one path that tells the caller before closing.
 */
#include "common/widgets/dialog/rename_dialog.h"

#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/peer_icons.h"
#include "engine/ui_tasks.h"
#include "models/model.h"

namespace dialog {

namespace {

// Opaque colour of the edit icon in the title, as alpha, red, green, blue.
constexpr QRgb kAccent = 0xFF489DFA;

}  // namespace

void renameDialog(engine::Engine& window, const std::string& oldName, std::function<void(const std::string&)> submit,
                  RenameDialogOptions options) {
  auto name = std::make_shared<common::TextController>(oldName);
  auto error = std::make_shared<engine::Observable<std::optional<std::string>>>();
  // Captures by value, as the builder runs after this call's arguments may be gone.
  common::OverlayDialogManager::Builder<bool> build = [name, error, submit, options](const common::DialogScope<bool>& scope) {
    auto ok = [scope, name, error, submit, validator = options.validator] {
      const std::string text = QString::fromStdString(name->text()).trimmed().toStdString();
      if (validator) {
        // The validator sees the text as typed while submit gets the trimmed one: for " a " it
        // judges three characters and submit receives "a".
        std::optional<std::string> refused = validator(name->text());
        // Set on acceptance too, so that an earlier error is cleared.
        error->set(refused);
        if (refused) return;
      }
      submit(text);
      scope.close(true);
    };
    auto cancel = [scope, onCancel = options.onCancel] {
      if (onCancel) onCancel();
      scope.close();
    };
    engine::Engine& w = scope.window();
    return common::customAlertDialog(
        scope.ui(), {.title =
                         [&](engine::ViewBuilder& ui) {
                           ui.row("titleRow", [&] {
                             ui.stretch();
                             ui.add<QLabel>("icon")->setPixmap(peer_icons::icon("edit", 20, QColor::fromRgba(kAccent)));
                             titleText(ui, scope.qtr("Rename"));
                             ui.stretch();
                           });
                         },
                     .content =
                         [&](engine::ViewBuilder& ui) {
                           auto field = ui.make("name", [&] {
                             auto made = new common::DialogTextField({.title = scope.translate("Name"), .controller = name});
                             made->setObjectName("renameField");
                             made->setMinimumWidth(kFieldsWidth);
                             return made;
                           });
                           // Read while building, so a refusal shows in a build made after ok has
                           // set the error.
                           field->setErrorText(error->get());
                         },
                     .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, w, cancel, ok, {.withIcons = true}); },
                     .onSubmit = ok,
                     .onCancel = cancel});
  };
  common::showDetached(models::globalFFI(window).dialogManager(), std::move(build), {.tag = "rename"});
}

}  // namespace dialog
