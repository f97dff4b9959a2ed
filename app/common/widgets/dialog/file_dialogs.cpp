/*
 * Asks the user a question in a dialog and hands the answer back through a coroutine. Each
 * function packs its values into a builder, gives that to the manager and suspends until a button,
 * Enter, Escape or a dismissal ends the dialog. The buttons and the submit and cancel hooks share
 * the same closures, so keyboard and mouse give the same result. Whatever must outlast one run of
 * a builder, such as the typed name or the conflict flag, lives behind shared pointers made
 * outside it.
 */
#include "common/widgets/dialog/file_dialogs.h"

#include <QCheckBox>
#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/warning_title.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/text_controller.h"
#include "engine/reactive_view.h"

namespace dialog {

namespace {

// Three outcomes do not fit a bool, so the overwrite dialog closes with one of these as an int. A
// dismissal adds a fourth case, an empty optional.
enum Answer { cancel = 0, skip = 1, ok = 2 };

// Writes the flag on each toggle and not on OK, so the caller finds the last state of the box
// after Cancel or Skip too. forAll must not be null, as it is read here to seed the box.
void forAllBox(engine::ViewBuilder& ui, const QString& text, const std::shared_ptr<bool>& forAll) {
  auto box = ui.add<QCheckBox>("forAll", [forAll](QCheckBox* b) {
    QObject::connect(b, &QCheckBox::toggled, [forAll](bool on) { *forAll = on; });
  });
  box->setObjectName("forAll");
  // When this ticks the box, toggled fires as well and writes back the value just read.
  box->setChecked(*forAll);
  box->setText(text);
}

// Returns the label so that the caller can style it further, as the bold question and the red
// warning do. The text can be selected by mouse, for example to copy a path.
QLabel* wrapped(engine::ViewBuilder& ui, const engine::Key& key, const QString& text) {
  QLabel* label = ui.add<QLabel>(key);
  label->setText(text);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

QCoro::Task<std::optional<bool>> askOverwrite(common::OverlayDialogManager& manager, std::string title,
                                              std::string content, bool showIdentical, std::shared_ptr<bool> forAll) {
  // Captures by value: the builder is moved into the manager and must not point into this
  // coroutine's frame. Copying forAll copies the pointer, so the box still writes the caller's
  // flag.
  common::OverlayDialogManager::Builder<int> build = [=](const common::DialogScope<int>& scope) {
    // Makes one closing callback per outcome; the scope is copied into it because it runs long
    // after the builder has returned.
    auto answer = [scope](Answer a) { return [scope, a] { scope.close(a); }; };
    engine::Engine& window = scope.window();
    common::CustomAlertDialog* dialog = common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { common::warningTitleRow(ui, QString::fromStdString(title)); },
         .content =
             [&](engine::ViewBuilder& ui) {
               QLabel* question = wrapped(ui, "question", scope.qtr("This file exists, skip or overwrite this file?"));
               // Starts from the label's own font, so family and size stay and just the weight
               // changes.
               QFont bold = question->font();
               bold.setBold(true);
               question->setFont(bold);
               wrapped(ui, "path", QString::fromStdString(content));
               if (showIdentical) wrapped(ui, "identical", scope.qtr("identical_file_tip"));
               forAllBox(ui, scope.qtr("Do this for all conflicts"), forAll);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               common::dialogButton(ui, window, "Cancel", answer(cancel), {.isOutline = true});
               common::dialogButton(ui, window, "Skip", answer(skip), {.isOutline = true});
               common::dialogButton(ui, window, "OK", answer(ok));
             },
         .maxContentWidth = kFileQuestionWidth,
         .onSubmit = answer(ok),
         .onCancel = answer(cancel)});
    dialog->setObjectName("overwriteQuestion");
    dialog->setFixedWidth(kFileQuestionWidth);
    return dialog;
  };
  auto alive = engine::guard(&manager);
  std::optional<int> chosen = co_await alive(manager.show<int>(std::move(build)));
  // Dismissed and skip (1) both give none; of the rest, ok (2) gives true and cancel (0) gives
  // false. The empty case is tested first, since reading *chosen without a value is undefined.
  if (!chosen || *chosen == skip) co_return std::nullopt;
  co_return *chosen == ok;
}

// Needs no mapping like that of askOverwrite: the dialog closes with true or false and a dismissal
// is already none. forAll is touched just when showBox is set.
QCoro::Task<std::optional<bool>> askRemove(common::OverlayDialogManager& manager, std::string title,
                                           std::string content, bool showBox, std::shared_ptr<bool> forAll) {
  common::OverlayDialogManager::Builder<bool> build = [=](const common::DialogScope<bool>& scope) {
    auto yes = [scope] { scope.close(true); };
    auto no = [scope] { scope.close(false); };
    engine::Engine& window = scope.window();
    common::CustomAlertDialog* dialog = common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { common::warningTitleRow(ui, QString::fromStdString(title)); },
         .content =
             [&](engine::ViewBuilder& ui) {
               wrapped(ui, "content", QString::fromStdString(content));
               QLabel* warning = wrapped(ui, "irreversible", scope.qtr("This is irreversible!"));
               warning->setStyleSheet("color: #E53935; font-weight: bold;");
               if (showBox) forAllBox(ui, scope.qtr("Do this for all conflicts"), forAll);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               cancelAndOk(ui, window, no, yes);
             },
         .maxContentWidth = kFileQuestionWidth,
         .onSubmit = yes,
         .onCancel = no});
    dialog->setObjectName("removeQuestion");
    dialog->setFixedWidth(kFileQuestionWidth);
    dialog->setMinimumHeight(100);
    return dialog;
  };
  auto alive = engine::guard(&manager);
  std::optional<bool> chosen = co_await alive(manager.show<bool>(std::move(build)));
  co_return chosen;
}

QCoro::Task<std::optional<std::string>> askRename(common::OverlayDialogManager& manager, std::string name,
                                                  models::RenameCheck check) {
  // The text and the error are made before the builder, so a rebuilt dialog shows what was typed
  // and not the old name again.
  auto text = std::make_shared<common::TextController>(name);
  auto error = std::make_shared<engine::Observable<std::string>>();
  // An edit removes the message about the previous attempt. The builder does not use this
  // subscription, so the coroutine frame keeps it for as long as the answer is awaited.
  auto clearing = std::make_shared<engine::Subscription>(text->listen([error] { error->set(""); }));
  common::OverlayDialogManager::Builder<std::string> build = [=](const common::DialogScope<std::string>& scope) {
    // The name goes to the check and to the caller exactly as typed, without trimming. When the
    // check returns a problem, its translation becomes the error and the dialog stays open for
    // another try, because close is not reached.
    auto submit = [scope, text, error, check] {
      const std::string typed = text->text();
      if (std::optional<std::string> problem = check(typed)) return error->set(scope.translate(*problem));
      scope.close(typed);
    };
    // Closing without a value makes the awaited result empty, which the caller sees as no new
    // name.
    auto cancel = [scope] { scope.close(); };
    engine::Engine& window = scope.window();
    common::CustomAlertDialog* dialog = common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               auto field = ui.make("name", [&] {
                 return new common::DialogTextField({.title = scope.translate("Rename") + " " + name, .controller = text});
               });
               // An empty text stands for no error. The field gets its message just here, so a
               // changed error shows when the builder runs again.
               field->setErrorText(error->get().empty() ? std::nullopt : std::optional(error->get()));
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               cancelAndOk(ui, window, cancel, submit);
             },
         .maxContentWidth = kRenameDialogWidth,
         .onSubmit = submit,
         .onCancel = cancel});
    dialog->setObjectName("renameDialog");
    return dialog;
  };
  auto alive = engine::guard(&manager);
  std::optional<std::string> chosen = co_await alive(manager.show<std::string>(std::move(build)));
  co_return chosen;
}

}  // namespace dialog
