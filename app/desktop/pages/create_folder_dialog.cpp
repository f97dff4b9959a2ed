/*
 * Asks for a folder name in a dialog and, once it is confirmed, has the controller create the
 * folder. The typed name and the error text live in shared objects that the dialog's lambdas hold
 * together. Submitting checks the name and closes the dialog with the full path; cancelling closes
 * it without a value, and then nothing is created.
 */
#include "desktop/pages/create_folder_dialog.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/text_controller.h"
#include "desktop/pages/file_pictures.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/file_controller.h"
#include "utils/path_util.h"

namespace desktop {

QCoro::Task<> showCreateFolderDialog(models::FileController& controller) {
  common::OverlayDialogManager* manager = controller.dialogManager();
  if (!manager) co_return;
  auto alive = engine::guard(manager);
  auto name = std::make_shared<common::TextController>();
  auto error = std::make_shared<engine::Observable<std::string>>();
  // Path style and directory are copied before the dialog opens, so moving to another directory
  // meanwhile doesn't change where the folder goes.
  const bool windows = controller.options.get().isWindows;
  const std::string current = controller.directory.get().path;
  common::OverlayDialogManager::Builder<std::string> build = [name, error, windows, current](const auto& scope) {
    auto submit = [scope, name, error, windows, current] {
      const std::string typed = name->text();
      // An empty name is ignored without a message, and the dialog stays open.
      if (typed.empty()) return;
      if (!utils::PathUtil::validName(typed, windows)) return error->set(scope.translate("Invalid folder name"));
      scope.close(utils::PathUtil::join(current, typed, windows));
    };
    auto cancel = [scope] { scope.close(); };
    engine::Engine& window = scope.window();
    return common::customAlertDialog(scope.ui(), {
        .title =
            [&](engine::ViewBuilder& ui) {
              auto picture = ui.add<QLabel>();
              picture->setPixmap(assetPicture("folder_new.svg", 22, picture->palette().text().color()));
              ui.add<QLabel>()->setText(scope.qtr("Create Folder"));
            },
        .content =
            [&](engine::ViewBuilder& ui) {
              auto field = ui.make("name", [&] {
                auto made = new common::DialogTextField(
                    {.title = scope.translate("Please enter the folder name"), .controller = name});
                made->setObjectName("folderNameField");
                // Posted because the field is not yet part of the dialog while this factory runs.
                engine::post(made, [made] { made->edit()->setFocus(Qt::OtherFocusReason); });
                // textEdited fires for the user's typing, not for setText, so the message stays
                // until the name is edited.
                QObject::connect(made->edit(), &QLineEdit::textEdited, made, [error] {
                  if (!error->get().empty()) error->set("");
                });
                return made;
              });
              field->setErrorText(error->get().empty() ? std::nullopt : std::optional(error->get()));
            },
        .actions =
            [&](engine::ViewBuilder& ui) {
              dialog::cancelAndOk(ui, window, cancel, submit, {.withIcons = true, .okLabel = "Ok"});
            },
        .onSubmit = submit,
        .onCancel = cancel,
    });
  };
  common::DialogOptions options{.tag = "create-folder"};
  std::optional<std::string> path = co_await alive(manager->show(std::move(build), std::move(options)));
  if (path) co_await alive(controller.createDir(*path));
}

}  // namespace desktop
