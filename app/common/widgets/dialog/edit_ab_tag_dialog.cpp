/*
 * Lets the user tap tags on and off and hands the resulting set to the caller's submit function.
 * The chosen tags and the running flag are shared between the dialog's builder, its chips and its
 * OK action, so they outlive a single run of the builder. A tap changes the selection through
 * toggle, and OK copies it into submitChosen, which closes the dialog once submit has finished.
 */
#include "common/widgets/dialog/edit_ab_tag_dialog.h"

#include <algorithm>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/wrap_layout.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace dialog {

namespace {

using Scope = common::DialogScope<bool>;
using Chosen = AddressBookTag::Selection;
using Submit = std::function<QCoro::Task<>(std::vector<std::string>)>;

// Takes its arguments by value so that they live in the coroutine's own frame while submit is
// awaited.
QCoro::Task<> submitChosen(Scope scope, Submit submit, std::vector<std::string> chosen) {
  co_await submit(std::move(chosen));
  scope.close(true);
}

// Matches the tag by exact text. With "work, home" chosen, tapping "work" leaves "home", and
// tapping it again gives "home, work", so a tag that is tapped back on moves to the end.
void toggle(Chosen& chosen, const std::string& tag) {
  const auto& items = chosen.items();
  auto at = std::find(items.begin(), items.end(), tag);
  if (at != items.end()) {
    chosen.removeAt(static_cast<size_t>(at - items.begin()));
  } else {
    chosen.add(tag);
  }
}

}  // namespace

void editAbTagDialog(engine::Engine& window, std::vector<std::string> initialTags, Submit submit) {
  // A copy taken once, so the chips do not follow later changes to the address book. An initial
  // tag that is not in this list gets no chip and stays in the selection.
  const std::vector<std::string> tags = models::globalFFI(window).abModel->current().abTags;
  auto chosen = std::make_shared<Chosen>();
  chosen->assign(std::move(initialTags));
  auto running = std::make_shared<engine::Observable<bool>>(false);
  common::OverlayDialogManager::Builder<bool> builder = [tags, chosen, running, submit](const Scope& scope) {
    engine::Engine& w = scope.window();
    auto cancel = [scope] { scope.close(); };
    auto ok = [scope, chosen, running, submit] {
      // OK can come from the button or from the dialog's submit action; this check keeps a second
      // one from starting submit again while the first is running.
      if (running->get()) return;
      running->set(true);
      engine::spawn(submitChosen(scope, submit, chosen->items()));
    };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { titleText(ui, scope.qtr("Edit Tag")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               ui.make("tags", [&] {
                 auto box = new QWidget;
                 box->setObjectName("tagChips");
                 auto layout = new common::WrapLayout(box);
                 for (const std::string& tag : tags) {
                   auto chip = new AddressBookTag(w, tag, chosen, [chosen, tag] { toggle(*chosen, tag); }, false);
                   chip->setObjectName(QString::fromStdString(tag));
                   layout->addWidget(chip);
                 }
                 return box;
               });
               common::dialogProgressBar(ui, running->get());
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, w, cancel, ok); },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  common::showDetached(models::globalFFI(window).dialogManager(), std::move(builder), {.tag = "edit-ab-tags"});
}

}  // namespace dialog
