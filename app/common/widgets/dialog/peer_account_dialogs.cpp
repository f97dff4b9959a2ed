/*
 * Edits the OS credentials of a peer, which the core keeps as options of the session. Both dialogs
 * read the stored options first, seed their fields and then show the form. OK writes the trimmed
 * fields back through spawned calls and closes without waiting for them; Cancel writes nothing and
 * leaves the session connected. The option "os-password" is common to both, so a password saved in
 * one dialog seeds the other. The password dialog also handles automatic log-in and can send the
 * password to the session at once.
 */
#include "common/widgets/dialog/peer_account_dialogs.h"

#include <QCheckBox>
#include <memory>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

// onClose may be empty; when given, it runs after OK and after Cancel, in both cases once the
// dialog has been told to close.
QCoro::Task<> showSetOSPassword(QUuid sessionId, bool login, common::OverlayDialogManager& dialogManager,
                                std::optional<std::string> osPassword, std::function<void()> onClose) {
  auto alive = engine::guard(&dialogManager, dialogManager.window());
  auto& core = models::platformFFI(dialogManager.window()).ffiBind();
  // A password passed by the caller wins over the stored one. Even an empty text counts as passed
  // and skips the read; a missing option seeds an empty field.
  if (!osPassword) {
    const std::optional<std::string> stored = co_await alive(core.sessionGetOption(sessionId, "os-password"));
    osPassword = stored.value_or("");
  }
  const std::optional<std::string> autoLogin = co_await alive(core.sessionGetOption(sessionId, "auto-login"));
  struct PasswordState {
    std::shared_ptr<common::TextController> password;
    engine::Observable<bool> autoLogin;
  };
  // Shared by the builder and its callbacks, so the text and the tick survive a rebuild of the
  // dialog.
  auto state = std::make_shared<PasswordState>();
  state->password = std::make_shared<common::TextController>(*osPassword);
  // Compares optionals and not strings: an empty optional differs from any that holds a value, so
  // the box starts ticked when the option was never stored.
  state->autoLogin.set(autoLogin != std::optional<std::string>(""));
  common::OverlayDialogManager::Builder<bool> builder = [state, sessionId, login,
                                                          onClose](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    // Saves both options whatever login says; login just decides whether the password is also used
    // right away. Clearing the field and pressing OK therefore stores an empty password.
    auto submit = [state, scope, w, sessionId, login, onClose] {
      auto& bind = models::platformFFI(*w).ffiBind();
      const std::string password = trimmed(state->password->text());
      engine::spawn(bind.sessionPeerOption(sessionId, "os-password", password));
      engine::spawn(bind.sessionPeerOption(sessionId, "auto-login", state->autoLogin.get() ? "Y" : ""));
      // Passes the text itself and does not read the option back, so it does not depend on the
      // spawned save above having finished. An empty password is not sent.
      if (!password.empty() && login) engine::spawn(bind.sessionInputOsPassword(sessionId, password));
      scope.close(true);
      if (onClose) onClose();
    };
    auto cancel = [scope, onClose] {
      scope.close(false);
      if (onClose) onClose();
    };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { passwordTitleRow(ui, scope.qtr("OS Password")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto fields = ui.column("fields", [&] {
                 ui.make("password", [&] {
                     return new common::PasswordWidget(*w, {.controller = state->password});
                   })->setObjectName("password");
                 auto box = ui.add<QCheckBox>("autoLogin", [state](QCheckBox* b) {
                   b->setObjectName("autoLogin");
                   // clicked reports the user's clicks and not the setChecked below, so the stored
                   // state is shown without being written again.
                   QObject::connect(b, &QCheckBox::clicked, [state](bool on) { state->autoLogin.set(on); });
                 });
                 box->setText(scope.qtr("Auto Login"));
                 box->setChecked(state->autoLogin.get());
               });
               fields->setMinimumWidth(kFieldsWidth);
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, submit, {.withIcons = true}); },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

// Stores the account for later use and does not log in. Both options are read before the dialog is
// built, so the fields open filled; a missing option gives an empty field.
QCoro::Task<> showSetOSAccount(QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  auto alive = engine::guard(&dialogManager, dialogManager.window());
  auto& core = models::platformFFI(dialogManager.window()).ffiBind();
  const std::optional<std::string> username = co_await alive(core.sessionGetOption(sessionId, "os-username"));
  const std::optional<std::string> password = co_await alive(core.sessionGetOption(sessionId, "os-password"));
  auto usernameField = std::make_shared<common::TextController>(username.value_or(""));
  auto passwordField = std::make_shared<common::TextController>(password.value_or(""));
  // Copies the two controller pointers, not their text, so submit reads what the user typed into
  // the same controllers that the fields edit.
  common::OverlayDialogManager::Builder<bool> builder = [=](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto submit = [scope, w, sessionId, usernameField, passwordField] {
      // Looks the core up again through the window when OK is pressed, so the callback need not
      // keep a reference from the coroutine's frame.
      auto& bind = models::platformFFI(*w).ffiBind();
      // Accepts an empty username, unlike the log-in dialog: clearing both fields and pressing OK
      // overwrites the stored account with empty values.
      engine::spawn(bind.sessionPeerOption(sessionId, "os-username", trimmed(usernameField->text())));
      engine::spawn(bind.sessionPeerOption(sessionId, "os-password", trimmed(passwordField->text())));
      scope.close(true);
    };
    // Closes without touching the options, so edits are lost and the stored account stays.
    auto cancel = [scope] { scope.close(false); };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { passwordTitleRow(ui, scope.qtr("OS Account")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto fields = ui.column("fields", [&] {
                 descriptionLabel(ui, "tip", scope.qtr("os_account_desk_tip"), 3, 16);
                 // The username field does not ask for the initial focus here, in contrast to the
                 // one in the log-in dialog.
                 ui.make("username", [&] {
                     return new common::DialogTextField({.title = scope.translate("Username"),
                                                         .prefixIcon = personIcon(),
                                                         .controller = usernameField,
                                                         .autoFocus = false});
                   })->setObjectName("username");
                 ui.make("password", [&] {
                     return new common::PasswordWidget(*w, {.controller = passwordField});
                   })->setObjectName("password");
               });
               fields->setMinimumWidth(kFieldsWidth);
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, submit, {.withIcons = true}); },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  // Whether the user saved or cancelled is not passed on; the caller resumes in either case once
  // the dialog is gone.
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

}  // namespace dialog
