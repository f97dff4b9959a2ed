/*
 * Asks for one or more tag names in a single text field and adds them to the address book model.
 * On submit the text is split into names, and the whole list is checked for the reserved
 * "Untagged" before anything is sent. A refused list leaves the dialog open with its text intact;
 * an accepted one starts the model's change and closes the dialog without waiting for it.
 */
#include "common/widgets/address_book/add_tag_dialog.h"

#include <QLabel>
#include <QRegularExpression>
#include <algorithm>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/toast.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/address_book/model_change.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace address_book {

namespace {

// The reserved name among the names, plain first, then translated.
std::optional<std::string> reservedName(engine::Engine& window, const std::vector<std::string>& names) {
  // Compares whole names, case included, and returns the form that was matched, so the toast can
  // quote what was typed.
  for (const std::string& reserved : {std::string(address_book_tag::kUntagged), common::translate(window, address_book_tag::kUntagged)}) {
    if (std::find(names.begin(), names.end(), reserved) != names.end()) return reserved;
  }
  return std::nullopt;
}

}  // namespace

// Treats a run of spaces, commas, semicolons or line breaks as one separator: " work, home;;lab "
// gives work, home, lab. Text made of separators alone gives an empty list. Order is kept and
// repeated names are not merged.
std::vector<std::string> splitTagNames(const std::string& text) {
  static const QRegularExpression separators("[\\s,;\\n]+");
  std::vector<std::string> names;
  for (const QString& name : QString::fromStdString(text).trimmed().split(separators, Qt::SkipEmptyParts)) {
    names.push_back(name.toStdString());
  }
  return names;
}

void abAddTag(engine::Engine& window) {
  // Created outside the builder, so a rebuild, such as the one busy causes, keeps the typed text.
  auto field = std::make_shared<common::TextController>();
  auto busy = std::make_shared<engine::Observable<bool>>(false);
  common::OverlayDialogManager::Builder<bool> build = [field, busy](const common::DialogScope<bool>& scope) {
    auto submit = [scope, field, busy] {
      engine::Engine& w = scope.window();
      busy->set(true);
      if (QString::fromStdString(field->text()).trimmed().isEmpty()) return scope.close(true);
      const std::vector<std::string> names = splitTagNames(field->text());
      // One reserved name refuses the entire list: with "work Untagged", work is not added either.
      // Busy is cleared so the user can correct the text and submit again.
      if (std::optional<std::string> refused = reservedName(w, names)) {
        common::showErrorToast(w, "Tag name cannot be \"" + *refused + "\"");
        busy->set(false);
        return;
      }
      // The change is spawned and runs on its own, so its outcome is not reported in this dialog.
      engine::spawn(unawaited(models::globalFFI(w).abModel->addTags(names)));
      scope.close(true);
    };
    auto cancel = [scope] { scope.close(); };
    engine::Engine& w = scope.window();
    return common::customAlertDialog(
        scope.ui(), {.title = [&](engine::ViewBuilder& ui) { dialog::titleText(ui, scope.qtr("Add Tag")); },
                     .content =
                         [&](engine::ViewBuilder& ui) {
                           auto tip = ui.add<QLabel>("tip");
                           tip->setWordWrap(true);
                           tip->setText(scope.qtr("whitelist_sep"));
                           ui.make("names", [&] {
                             auto made = new common::DialogTextField({.controller = field});
                             made->setObjectName("tagNames");
                             made->setMinimumWidth(dialog::kFieldsWidth);
                             return made;
                           });
                           common::dialogProgressBar(ui, busy->get());
                         },
                     .actions = [&](engine::ViewBuilder& ui) { dialog::cancelAndOk(ui, w, cancel, submit); },
                     .onSubmit = submit,
                     .onCancel = cancel});
  };
  common::showDetached(models::globalFFI(window).dialogManager(), std::move(build), {.tag = "add-tag"});
}

}  // namespace address_book
