/*
 * Lets the user enter a new ID, checks it against the rules and has the core apply it. One shared
 * ChangeIdState links the dialog, the field's listener and the request: submit validates and
 * starts change, which polls the core's status until it is final. Success closes the dialog, while
 * a failure puts its message under the field and allows another try.
 */
#include "common/widgets/dialog/change_id_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <chrono>
#include <memory>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/widgets/custom_password/rule_chips.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

constexpr int kMaxIdLength = 16;
constexpr std::chrono::milliseconds kStatusPoll{100};
// The status that means the request is still running. An empty status means success, and other
// text is the key of an error message.
constexpr const char* kWorking = " ";

// Held by shared_ptr because the polling coroutine can outlast the dialog.
struct ChangeIdState {
  std::shared_ptr<common::TextController> field = std::make_shared<common::TextController>();
  engine::Observable<std::string> trimmedText;
  engine::Observable<std::string> error;
  engine::Observable<bool> inProgress{false};
  common::ValidationRules rules = common::changeIdRules();
  // Cleared when the dialog closes, so a poll under way leaves it alone.
  bool open = true;
  engine::Subscription listening;
};

QCoro::Task<> change(engine::Engine* window, std::shared_ptr<ChangeIdState> state, common::DialogScope<bool> scope,
                     std::string newId) {
  auto alive = engine::guard(*window);
  auto& core = models::platformFFI(*window).ffiBind();
  // Not awaited: the outcome is read from the status polled below.
  engine::spawn(core.mainChangeId(newId));
  std::string status = co_await alive(core.mainGetAsyncStatus());
  while (status == kWorking && state->open) {
    co_await alive(engine::delay(kStatusPoll));
    // The dialog may have closed during the delay; checking here saves another query to the core.
    if (!state->open) co_return;
    status = co_await alive(core.mainGetAsyncStatus());
  }
  // Covers a close during the last status query, when the loop can end with a final status but
  // there is no dialog left to update.
  if (!state->open) co_return;
  if (status.empty()) {
    // Cleared before closing, as in the cancel callback, so that open is false once the dialog
    // goes.
    state->open = false;
    scope.close(true);
    co_return;
  }
  state->inProgress.set(false);
  state->error.set(common::translate(*window, "Prompt") + ": " + common::translate(*window, status));
}

void submit(engine::Engine* window, const std::shared_ptr<ChangeIdState>& state, const common::DialogScope<bool>& scope) {
  const std::string newId = trimmed(state->field->text());
  auto tr = [window](const std::string& key) { return common::translate(*window, key); };
  const std::string failed = common::failedRuleNames(state->rules, QString::fromStdString(newId), tr);
  // A broken rule stops here, before inProgress is set and before the core hears of the new ID.
  if (!failed.empty()) return state->error.set(tr("Prompt") + ":  " + failed);
  state->error.set("");
  state->inProgress.set(true);
  engine::spawn(change(window, state, scope, newId));
}

}  // namespace

void changeIdDialog(engine::Engine& window) {
  auto state = std::make_shared<ChangeIdState>();
  ChangeIdState* raw = state.get();
  // The listener is stored inside the state, so it captures a raw pointer; a shared_ptr would make
  // the state own itself and never be freed. Each edit also clears the old error, which no longer
  // fits the new text.
  state->listening = state->field->listen([raw] {
    raw->trimmedText.set(trimmed(raw->field->text()));
    raw->error.set("");
  });
  showWindowDialog(window, [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto tr = [w](const std::string& key) { return common::translate(*w, key); };
    auto ok = [state, scope, w] { submit(w, state, scope); };
    auto cancel = [state, scope] {
      state->open = false;
      scope.close();
    };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("Change ID")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto tip = ui.add<QLabel>("tip");
               tip->setText(scope.qtr("id_change_tip"));
               tip->setWordWrap(true);
               // The limit without the field's own counter: the one counter below counts the trimmed text.
               auto field = ui.make("id", [&] {
                 auto made = new common::DialogTextField({.title = tr("Your new ID"), .controller = state->field});
                 // This limit counts surrounding blanks as well. With two leading blanks 14
                 // characters still fit, and the counter then ends at 14/16.
                 made->edit()->setMaxLength(kMaxIdLength);
                 return made;
               });
               const std::string error = state->error.get();
               field->setErrorText(errorOrNone(error.empty() ? error : tr(error)));
               const QString text = QString::fromStdString(state->trimmedText.get());
               auto counter = ui.add<QLabel>("counter");
               counter->setText(QString::number(text.size()) + "/" + QString::number(kMaxIdLength));
               counter->setStyleSheet("color: grey;");
               counter->setAlignment(Qt::AlignRight);
               common::ruleChips(ui, state->rules, text, tr);
               // A range of 0 to 0 makes Qt show a busy bar without a percentage.
               if (state->inProgress.get()) ui.add<QProgressBar>("progress")->setRange(0, 0);
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, ok); },
         .onSubmit = ok,
         .onCancel = cancel});
  });
}

}  // namespace dialog
