/*
 * Lets the user set or remove the permanent password, with a strength display and rule chips that
 * follow the typing. Opening asks the core what is set already, fills a shared state with the
 * answers and installs listeners on both text fields. Typing updates the state's observables, from
 * which build makes the view. OK goes through submit, which checks the rules and the confirmation,
 * and then store; Remove goes straight to store with an empty password. The dialog closes when the
 * core reports success, and otherwise shows the failure under the password field.
 */
#include "common/widgets/dialog/set_password_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QApplication>
#include <memory>
#include <string>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/theme.h"
#include "common/widgets/custom_password/password_strength_indicator.h"
#include "common/widgets/custom_password/rule_chips.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/view_helpers.h"
#include "common/widgets/dialog_fields.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

const QColor kTipAmber(0xFF, 0xB3, 0x00);
constexpr const char* kRemoveStyle = "background: #E53935; color: white;";

using dialog::trimmed;

// Shared by the builder, the button handlers and a running store. The error texts use the empty
// string for no error, and errorOrNone converts them for the fields.
struct PasswordDialogState {
  std::shared_ptr<common::TextController> password = std::make_shared<common::TextController>();
  std::shared_ptr<common::TextController> confirmation = std::make_shared<common::TextController>();
  engine::Observable<std::string> passwordError;
  engine::Observable<std::string> confirmationError;
  // Kept apart from the controller so that the strength display and the chips judge the same
  // trimmed text that submit checks and stores.
  engine::Observable<std::string> trimmedPassword;
  engine::Observable<bool> canSubmit{false};
  common::ValidationRules rules = common::permanentPasswordRules();
  int maxLength = 0;
  bool localSet = false;
  std::string tip;
  std::function<void()> notEmptyCallback;
  // Holds the subscriptions of both fields, tying their lifetime to the state that the listeners
  // point into.
  std::vector<engine::Subscription> listening;

  // One filled field is enough to enable OK. With an empty password and "a" as confirmation,
  // submit runs and reports the mismatch instead of leaving the button dead; blanks alone do not
  // count as filled.
  void recompute() {
    canSubmit.set(!trimmed(password->text()).empty() || !trimmed(confirmation->text()).empty());
  }
};

// Stores the password through the core, where an empty one is what Remove sends. The parameters
// are taken by value because the task outlives the click that started it.
QCoro::Task<> store(engine::Engine* window, std::shared_ptr<PasswordDialogState> state,
                    common::DialogScope<bool> scope, std::string password) {
  auto alive = engine::guard(*window);
  const bool stored = co_await alive(models::platformFFI(*window).ffiBind().mainSetPermanentPasswordWithResult(password));
  if (!stored) {
    // Shown under the password field, and the dialog stays open for another try.
    state->passwordError.set(common::translate(*window, "Prompt") + ": " + common::translate(*window, "Failed"));
    co_return;
  }
  // Skipped after a removal; the callback is for a newly set password and may be missing.
  if (!password.empty() && state->notEmptyCallback) state->notEmptyCallback();
  scope.close(true);
}

// Checks in order and stops at the first failure, so at most one field shows an error. An empty
// password cannot pass from here to store: OK needs one filled field, and with the password empty
// that is the confirmation, which then differs.
void submit(engine::Engine* window, const std::shared_ptr<PasswordDialogState>& state,
            const common::DialogScope<bool>& scope) {
  // The submit key reaches this function even while the OK button has no action, so the condition
  // is tested again.
  if (!state->canSubmit.get()) return;
  state->passwordError.set("");
  state->confirmationError.set("");
  const std::string p = trimmed(state->password->text());
  auto tr = [window](const std::string& key) { return common::translate(*window, key); };
  if (!p.empty()) {
    // Returns the names of the rules the password breaks; an empty text means that it passes. An
    // empty password skips this and is left to the comparison below.
    const std::string failed = common::failedRuleNames(state->rules, QString::fromStdString(p), tr);
    if (!failed.empty()) return state->passwordError.set(tr("Prompt") + ": " + failed);
  }
  // Both sides are compared trimmed, so a stray blank at the end of one field is not a mismatch.
  if (trimmed(state->confirmation->text()) != p) {
    return state->confirmationError.set(tr("Prompt") + ": " + tr("The confirmation is not identical."));
  }
  engine::spawn(store(window, state, scope, p));
}

// Makes the view from the current state. It holds no state of its own, so it can run again after
// each change; the controllers come from the shared state and keep the typed text across builds.
common::CustomAlertDialog* build(const std::shared_ptr<PasswordDialogState>& state,
                                 const common::DialogScope<bool>& scope) {
  engine::Engine* w = &scope.window();
  auto tr = [w](const std::string& key) { return common::translate(*w, key); };
  auto onSubmit = [state, scope, w] { submit(w, state, scope); };
  auto cancel = [scope] { scope.close(); };
  // Clears the errors as submit does, but skips the rules and the confirmation, since nothing
  // typed is used.
  auto remove = [state, scope, w] {
    state->passwordError.set("");
    state->confirmationError.set("");
    engine::spawn(store(w, state, scope, ""));
  };
  const bool canSubmit = state->canSubmit.get();
  return common::customAlertDialog(
      scope.ui(),
      {.title =
           [&](engine::ViewBuilder& ui) {
             ui.row({}, [&] {
               ui.stretch("before");
               auto key = ui.add<QLabel>("keyIcon");
               common::ColorFilter blue{common::MyTheme::themeOf(common::MyTheme::shell(*w).mode.get()).accentText};
               // The standard icon comes in the style's own colours, so it is tinted with the
               // theme's accent text colour.
               key->setPixmap(blue.apply(QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(20, 20)));
               ui.add<QLabel>("title")->setText(scope.qtr("Set Password"));
               ui.stretch("after");
             });
           },
       .content =
           [&](engine::ViewBuilder& ui) {
             auto password = ui.make("password", [&] {
               // Both fields get the same length limit, so a password that fits can be repeated in
               // full.
               return new common::DialogTextField({.title = tr("Password"), .obscureText = true,
                                                   .controller = state->password, .maxLength = state->maxLength});
             });
             password->setErrorText(dialog::errorOrNone(state->passwordError.get()));
             ui.make("strength", [] { return new common::PasswordStrengthIndicator; })
                 ->show(*w, state->trimmedPassword.get());
             auto confirmation = ui.make("confirmation", [&] {
               return new common::DialogTextField({.title = tr("Confirmation"), .obscureText = true,
                                                   .controller = state->confirmation, .maxLength = state->maxLength,
                                                   .autoFocus = false});
             });
             confirmation->setErrorText(dialog::errorOrNone(state->confirmationError.get()));
             if (!state->tip.empty()) {
               ui.row("tip", [&] {
                 auto icon = ui.add<QLabel>("tipIcon");
                 common::ColorFilter amber{kTipAmber};
                 icon->setPixmap(amber.apply(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16)));
                 auto text = ui.add<QLabel>("tipText");
                 text->setText(QString::fromStdString(state->tip));
                 text->setWordWrap(true);
               });
             }
             // Checks the trimmed text against the rules that submit applies, so the chips and the
             // refusal agree.
             common::ruleChips(ui, state->rules, QString::fromStdString(state->trimmedPassword.get()), tr);
           },
       .actions =
           [&](engine::ViewBuilder& ui) {
             common::dialogButton(ui, *w, "Cancel", cancel,
                                  {.icon = QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton), .isOutline = true});
             // Offered just when a local password is set; a preset one alone does not bring up the
             // button.
             if (state->localSet) {
               common::dialogButton(ui, *w, "Remove", remove,
                                    {.icon = QApplication::style()->standardIcon(QStyle::SP_TrashIcon), .buttonStyle = kRemoveStyle});
             }
             // An empty function leaves the button without an action while both fields are blank.
             common::dialogButton(ui, *w, "OK", canSubmit ? std::function<void()>(onSubmit) : std::function<void()>(),
                                  {.icon = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton)});
           },
       .maxContentWidth = 500,
       .onSubmit = onSubmit,
       .onCancel = cancel});
}

}  // namespace

// Asks the core first and opens the dialog once both answers are in, so the tip and the Remove
// button are right from the first build.
QCoro::Task<> setPasswordDialog(engine::Engine& window, std::function<void()> notEmptyCallback) {
  auto alive = engine::guard(window);
  auto& core = models::platformFFI(window).ffiBind();
  const std::string localKey = "local-permanent-password-set";
  const std::string anyKey = "permanent-password-set";
  const std::string local = co_await alive(core.mainGetCommon(localKey));
  const std::string any = co_await alive(core.mainGetCommon(anyKey));
  auto state = std::make_shared<PasswordDialogState>();
  state->localSet = local == "true";
  // A password is in use but was not set locally. The answers "false" for the local key and "true"
  // for the other give the preset tip; "true" for the local key gives the hidden-password tip
  // whatever the other says.
  const bool presetInUse = any == "true" && !state->localSet;
  if (state->localSet) {
    state->tip = common::translate(window, "password-hidden-tip");
  } else if (presetInUse) {
    state->tip = common::translate(window, "preset-password-in-use-tip");
  }
  // The limit comes from the core and is set before the dialog is built, as build passes it to
  // both fields.
  state->maxLength = static_cast<int>(core.mainMaxEncryptLen());
  state->notEmptyCallback = std::move(notEmptyCallback);
  // The listeners take a plain pointer: the state owns the controllers they are attached to, and a
  // shared pointer held there would keep the state alive in a circle.
  PasswordDialogState* raw = state.get();
  state->listening.push_back(state->password->listen([raw] {
    raw->trimmedPassword.set(trimmed(raw->password->text()));
    // Typing removes the old error of this field alone; the confirmation's error stays until that
    // field changes or submit runs again.
    raw->passwordError.set("");
    raw->recompute();
  }));
  state->listening.push_back(state->confirmation->listen([raw] {
    raw->confirmationError.set("");
    raw->recompute();
  }));
  // The builder's copy of the shared pointer keeps the state, and with it the subscriptions, alive
  // after this coroutine ends.
  dialog::showWindowDialog(window, [state](const common::DialogScope<bool>& scope) { return build(state, scope); });
}

}  // namespace dialog
