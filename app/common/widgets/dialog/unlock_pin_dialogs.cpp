/*
 * Builds the two PIN dialogs, one that stores a new PIN and one that compares a typed PIN with a
 * known one. Each function fills a shared state, hands showWindowDialog a builder that captures
 * it, and returns while the dialog is still open. OK runs submit, which either puts a message into
 * an observable of the state and leaves the dialog open, or runs the caller's callback and then
 * closes the scope with true. Cancel closes without a value and runs no callback.
 */
#include "common/widgets/dialog/unlock_pin_dialogs.h"

#include <QLabel>
#include <memory>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "engine/engine.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

// Held by shared_ptr in the builder and in submit, since both are used after changeUnlockPinDialog
// has returned.
struct ChangePinState {
  std::shared_ptr<common::TextController> pin;
  std::shared_ptr<common::TextController> confirmation;
  engine::Observable<std::string> pinError;
  engine::Observable<std::string> confirmationError;
  int maxLength = 0;
  std::function<void()> onChanged;
};

// The expected PIN is a copy, because the caller's string may be gone by the time OK is pressed.
struct CheckPinState {
  std::shared_ptr<common::TextController> typed = std::make_shared<common::TextController>();
  engine::Observable<std::string> error;
  std::string pin;
  std::function<void()> onSuccess;
};

}  // namespace

void changeUnlockPinDialog(engine::Engine& window, const std::string& currentPin, std::function<void()> onChanged) {
  auto state = std::make_shared<ChangePinState>();
  state->pin = std::make_shared<common::TextController>(currentPin);
  // Both fields start equal, so OK without an edit passes the comparison and sends the current PIN
  // to the core again.
  state->confirmation = std::make_shared<common::TextController>(currentPin);
  // The limit comes from the core and applies to both fields, so that the confirmation can hold
  // whatever the PIN can.
  state->maxLength = static_cast<int>(models::platformFFI(window).ffiBind().mainMaxEncryptLen());
  state->onChanged = std::move(onChanged);
  showWindowDialog(window, [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto submit = [state, scope, w] {
      // Both messages are cleared first, so that one from an earlier attempt does not stay beside
      // the new result.
      state->pinError.set("");
      state->confirmationError.set("");
      const std::string p = trimmed(state->pin->text());
      // Blanks around either text do not count: " 1234 " and "1234" are identical, and "1234" is
      // what gets stored. Two empty fields are identical too and send an empty PIN.
      if (p != trimmed(state->confirmation->text())) {
        return state->confirmationError.set(common::translate(*w, "The confirmation is not identical."));
      }
      // The core answers with an empty text when it took the PIN, otherwise with a text key for
      // the reason, shown under the PIN field. Only an accepted PIN reaches onChanged and the
      // close.
      const std::string refused = models::platformFFI(*w).ffiBind().mainSetUnlockPin(p);
      if (!refused.empty()) return state->pinError.set(common::translate(*w, refused));
      if (state->onChanged) state->onChanged();
      scope.close(true);
    };
    auto cancel = [scope] { scope.close(); };
    // The [&] lambdas refer to locals of this builder call and are good only while it runs. submit
    // and cancel are used by later clicks, so they hold copies of the scope and the state.
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("Set PIN")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               ui.make("pin", [&] {
                   return new common::DialogTextField(
                       {.title = "PIN", .obscureText = true, .controller = state->pin, .maxLength = state->maxLength});
                 })->setErrorText(errorOrNone(state->pinError.get()));
               ui.make("confirmation", [&] {
                   // Does not ask for the focus, so it cannot take it from the PIN field above.
                   return new common::DialogTextField({.title = scope.translate("Confirmation"), .obscureText = true,
                                                       .controller = state->confirmation,
                                                       .maxLength = state->maxLength, .autoFocus = false});
                 })->setErrorText(errorOrNone(state->confirmationError.get()));
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, submit); },
         .onSubmit = submit,
         .onCancel = cancel});
  });
}

void checkUnlockPinDialog(engine::Engine& window, const std::string& pin, std::function<void()> onSuccess) {
  auto state = std::make_shared<CheckPinState>();
  state->pin = pin;
  state->onSuccess = std::move(onSuccess);
  showWindowDialog(window, [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto submit = [state, scope, w] {
      // Only the typed text is trimmed, so the caller must pass a PIN without blanks around it. A
      // mismatch ends here: the dialog stays open and onSuccess does not run.
      if (trimmed(state->typed->text()) != state->pin) return state->error.set(common::translate(*w, "Wrong PIN"));
      if (state->onSuccess) state->onSuccess();
      scope.close(true);
    };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               auto widget = ui.make("pin", [&] {
                 return new common::PasswordWidget(*w, {.controller = state->typed, .hintKey = "", .titleKey = "PIN"});
               });
               widget->field()->setErrorText(errorOrNone(state->error.get()));
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, submit); },
         .onSubmit = submit,
         .onCancel = cancel});
  });
}

}  // namespace dialog
