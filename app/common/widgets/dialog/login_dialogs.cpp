/*
 * Asks for the credentials a session needs and sends them to the core. The three entry points for
 * passwords and accounts differ in the text controllers they create; connectDialog shows the
 * matching blocks around a ConnectDialogState that the builder and its callbacks share. It and the
 * second-factor dialog query the core first, dismiss the open dialogs and then show their own. A
 * sent answer closes the dialog and puts up the waiting notice, while Cancel also closes the
 * connection. Retry in the wrong-password box leads back to connectDialog.
 */
#include "common/widgets/dialog/login_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

constexpr int kBlockGap = 12;

// The text of an optional field, trimmed; the empty text without the field.
std::string trimmedText(const std::shared_ptr<common::TextController>& controller) {
  return controller ? trimmed(controller->text()) : std::string();
}

// After a sent answer: "Logging in..." until the core's next event; its Cancel closes the session tab.
void showLoggingIn(common::OverlayDialogManager& manager) {
  // The callback stays with the notice and may run much later, so it holds the window by a
  // QPointer, which turns null when the window is destroyed.
  QPointer<engine::Engine> window = &manager.window();
  manager.showLoading("Logging in...", [window] {
    if (window) common::closeConnection(*window);
  });
}

// A check box that shows the flag and sets it when the user changes it.
void flagBox(engine::ViewBuilder& ui, const std::string& key, const QString& label, engine::Observable<bool>& flag) {
  // The flag is captured by reference and must outlive the box. The callers pass members of a
  // state object that their builder holds by shared pointer.
  auto box = ui.add<QCheckBox>(key, [&flag](QCheckBox* b) {
    // clicked fires for the user's own clicks and not for setChecked, so showing the flag below
    // does not write it again.
    QObject::connect(b, &QCheckBox::clicked, [&flag](bool on) { flag.set(on); });
  });
  box->setObjectName(QString::fromStdString(key));
  box->setText(label);
  box->setChecked(flag.get());
}

}  // namespace

// Starts with both boxes off and no error. The edit listener is set up just for dialogs with a
// username field, the one field that shows an error here.
ConnectDialogState::ConnectDialogState(engine::Engine& window, QUuid sessionId, ConnectDialogFields fields)
    : window_(window), sessionId_(sessionId), fields_(std::move(fields)) {
  if (fields_.osUsernameController) {
    // The listener captures this, so the object must stay at one address; connectDialog creates it
    // in place with make_shared. The subscription is the last member and is therefore destroyed
    // first, while the error it writes to still exists.
    clearErrorOnEdit_ = fields_.osUsernameController->listen([this] {
      if (!usernameError.get().empty()) usernameError.set("");
    });
  }
}

// Must finish before the dialog is built, as the boxes take their first state from these values.
// One core flag seeds both boxes, and a missing flag counts as off. A box that is not offered
// keeps false, which submit relies on.
QCoro::Task<> ConnectDialogState::readRemembered() {
  auto alive = engine::guard(window_);
  auto& core = models::platformFFI(window_).ffiBind();
  if (fields_.passwordController) {
    const std::optional<bool> remembered = co_await alive(core.sessionGetRemember(sessionId_));
    rememberPassword.set(remembered.value_or(false));
  }
  if (offersRememberAccount()) {
    const std::optional<bool> remembered = co_await alive(core.sessionGetRemember(sessionId_));
    rememberAccount.set(remembered.value_or(false));
  }
}

// Checks first and sends afterwards, so a refused attempt has no effect on the core. True means
// that the log-in was handed over, not that the peer accepted it.
bool ConnectDialogState::submit() {
  // The check applies just when there is a username field. A password-only dialog passes it and
  // sends an empty username and OS password. A name of nothing but spaces is trimmed to empty and
  // refused.
  if (fields_.osUsernameController && trimmedText(fields_.osUsernameController).empty()) {
    usernameError.set(common::translate(window_, "Empty Username"));
    return false;
  }
  const std::string username = trimmedText(fields_.osUsernameController);
  const std::string osPassword = trimmedText(fields_.osPasswordController);
  const std::string password = trimmedText(fields_.passwordController);
  // An empty connection password keeps the dialog open without a message. An empty OS password is
  // let through.
  if (fields_.passwordController && password.empty()) return false;
  auto& core = models::platformFFI(window_).ffiBind();
  // Saves the trimmed values, the same ones that the log-in below sends. With the box off, nothing
  // is written and the stored options stay as they are.
  if (rememberAccount.get()) {
    engine::spawn(core.sessionPeerOption(sessionId_, "os-username", username));
    engine::spawn(core.sessionPeerOption(sessionId_, "os-password", osPassword));
  }
  // Spawned because submit is an ordinary function and cannot await. rememberPassword is still
  // false when the dialog has no password block.
  engine::spawn(core.sessionLogin(sessionId_, username, osPassword, password, rememberPassword.get()));
  return true;
}

QCoro::Task<> enterPasswordDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  // canRememberAccount keeps its default of true here but has no effect, since
  // offersRememberAccount also needs a username controller.
  return connectDialog(sessionId, dialogManager,
                       {.passwordController = std::make_shared<common::TextController>()});
}

QCoro::Task<> enterUserLoginDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager,
                                   std::string osAccountDescTip, bool canRememberAccount) {
  // Without a password controller, readRemembered skips the password flag and submit skips the
  // check for an empty password.
  return connectDialog(sessionId, dialogManager,
                       {.osUsernameController = std::make_shared<common::TextController>(),
                        .osPasswordController = std::make_shared<common::TextController>(),
                        .osAccountDescTip = std::move(osAccountDescTip),
                        .canRememberAccount = canRememberAccount});
}

QCoro::Task<> enterUserLoginAndPasswordDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager,
                                              std::string osAccountDescTip, bool canRememberAccount) {
  return connectDialog(sessionId, dialogManager,
                       {.osUsernameController = std::make_shared<common::TextController>(),
                        .osPasswordController = std::make_shared<common::TextController>(),
                        .passwordController = std::make_shared<common::TextController>(),
                        .osAccountDescTip = std::move(osAccountDescTip),
                        .canRememberAccount = canRememberAccount});
}

QCoro::Task<> connectDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager, ConnectDialogFields fields) {
  auto alive = engine::guard(&dialogManager, dialogManager.window());
  // The state belongs to this one showing. The builder and the submit callback each hold a share,
  // so the typed text and flags survive a rebuild and last as long as a callback can use them.
  auto state = std::make_shared<ConnectDialogState>(dialogManager.window(), sessionId, std::move(fields));
  // The flags are read while earlier dialogs are still open. Dismissing them after this await
  // avoids an empty screen while the core answers.
  co_await alive(state->readRemembered());
  dialogManager.dismissAll();
  QPointer<common::OverlayDialogManager> manager = &dialogManager;
  common::OverlayDialogManager::Builder<bool> builder = [state, manager](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    // When the state refuses the input, nothing closes and the user can go on typing. Otherwise
    // the dialog closes before the waiting notice appears; the manager is checked because the
    // callback can outlive it.
    auto submit = [state, scope, manager] {
      if (!state->submit()) return;
      scope.close(true);
      if (manager) showLoggingIn(*manager);
    };
    // Giving up on the credentials ends the session too, not just the dialog.
    auto cancel = [scope, w] {
      scope.close(false);
      common::closeConnection(*w);
    };
    const ConnectDialogFields& f = state->fields();
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { passwordTitleRow(ui, scope.qtr("Password Required")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto fields = ui.column("fields", [&] {
                 if (state->hasOsAccount()) {
                   if (f.osAccountDescTip) descriptionLabel(ui, "osTip", scope.qtr(*f.osAccountDescTip), 3);
                   auto username = ui.make("username", [&] {
                     return new common::DialogTextField({.title = scope.translate("Username"),
                                                         .prefixIcon = personIcon(),
                                                         .controller = f.osUsernameController});
                   });
                   username->setObjectName("username");
                   // The message is applied while building, so the error set by submit reaches the
                   // field when the builder runs again.
                   username->setErrorText(errorOrNone(state->usernameError.get()));
                   ui.make("osPassword", [&] {
                       // Leaves the initial focus to the username field above.
                       return new common::PasswordWidget(*w, {.controller = f.osPasswordController, .autoFocus = false});
                     })->setObjectName("osPassword");
                   if (f.canRememberAccount) {
                     flagBox(ui, "rememberAccount", scope.qtr("remember_account_tip"), state->rememberAccount);
                   }
                 }
                 // The gap separates two blocks, so it appears just when both are there.
                 if (f.osUsernameController && f.passwordController) ui.add<QWidget>("gap")->setFixedHeight(kBlockGap);
                 if (f.passwordController) {
                   descriptionLabel(ui, "passwordTip", scope.qtr("verify_kestrio_password_tip"), 3);
                   ui.make("password", [&] {
                       // Takes the initial focus just when there is no username field; with both
                       // blocks shown, typing starts at the username.
                       return new common::PasswordWidget(
                           *w, {.controller = f.passwordController, .autoFocus = !f.osUsernameController});
                     })->setObjectName("password");
                   flagBox(ui, "rememberPassword", scope.qtr("Remember password"), state->rememberPassword);
                 }
               });
               fields->setMinimumWidth(kFieldsWidth);
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, submit, {.withIcons = true}); },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  // The result is dropped: the callbacks have already done the work of either outcome, and the
  // caller just learns that the dialog is over.
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

// Works like connectDialog, with a readiness flag in place of an error text: OK gets its handler
// once the typed code has a valid form.
QCoro::Task<> enter2FaDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  auto alive = engine::guard(&dialogManager, dialogManager.window());
  engine::Engine& window = dialogManager.window();
  struct TwoFaState {
    std::shared_ptr<common::TextController> code = std::make_shared<common::TextController>();
    engine::Observable<bool> codeReady{false};
    engine::Observable<bool> trustThisDevice{false};
    bool trustOffered = false;
  };
  auto state = std::make_shared<TwoFaState>();
  // Asked once before the dialog is shown, so the trust box cannot come or go while the user
  // types.
  state->trustOffered = models::platformFFI(window).ffiBind().sessionGetEnableTrustedDevices(sessionId);
  dialogManager.dismissAll();
  QPointer<common::OverlayDialogManager> manager = &dialogManager;
  common::OverlayDialogManager::Builder<bool> builder = [state, manager,
                                                          sessionId](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto submit = [state, scope, manager, sessionId, w] {
      // The button has no handler before the code is ready, but onSubmit is always set, so the
      // callback must check for itself.
      if (!state->codeReady.get()) return;
      // trustThisDevice can turn true just through its box, so false is sent when the peer does
      // not offer trust.
      engine::spawn(models::platformFFI(*w).ffiBind().sessionSend2Fa(sessionId, trimmed(state->code->text()),
                                                                     state->trustThisDevice.get()));
      scope.close(true);
      if (manager) showLoggingIn(*manager);
    };
    auto cancel = [scope, w] {
      scope.close(false);
      common::closeConnection(*w);
    };
    // Reading the flag in the builder ties the OK button to it: the handler is chosen anew when
    // the builder runs again.
    const bool ready = state->codeReady.get();
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { titleText(ui, scope.qtr("enter-2fa-title")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto fields = ui.column("fields", [&] {
                 ui.make("code", [&] {
                     return new common::Dialog2FaField(
                         *w, {.controller = state->code,
                              .onChanged =
                                  [state] {
                                    // Tests the trimmed code, the same form that submit sends, so
                                    // a space pasted around the code does not block OK.
                                    state->codeReady.set(common::Dialog2FaField::isReady(trimmed(state->code->text())));
                                  },
                              .title = scope.translate("Verification code")});
                   })->setObjectName("code");
                 if (state->trustOffered) {
                   flagBox(ui, "trustThisDevice", scope.qtr("Trust this device"), state->trustThisDevice);
                 }
               });
               fields->setMinimumWidth(kFieldsWidth);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               // Both branches are spelled as std::function to give the conditional one type. An
               // empty one means that OK has no action yet.
               dialog::cancelAndOk(ui, *w, cancel, ready ? std::function<void()>(submit) : std::function<void()>());
             },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

QCoro::Task<> wrongPasswordDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager, std::string type,
                                  std::string title, std::string text) {
  auto alive = engine::guard(&dialogManager, dialogManager.window());
  dialogManager.dismissAll();
  QPointer<common::OverlayDialogManager> manager = &dialogManager;
  common::OverlayDialogManager::Builder<bool> builder = [=](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    // Does not close this box. The spawned password dialog dismisses it through dismissAll once
    // the remember flag is read, so the box stays visible until its successor is ready. The
    // session and the connection are kept.
    auto retry = [manager, sessionId] {
      if (manager) engine::spawn(enterPasswordDialog(sessionId, *manager));
    };
    auto cancel = [scope, w] {
      scope.close(false);
      common::closeConnection(*w);
    };
    // Has no separate title; the heading is part of the message body, which is built from type,
    // title and text.
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) { ui.make("body", [&] { return common::msgboxContent(*w, type, title, text); }); },
         .actions =
             [&](engine::ViewBuilder& ui) {
               common::dialogButton(ui, *w, "Cancel", cancel, {.isOutline = true});
               common::dialogButton(ui, *w, "Retry", retry);
             },
         .onSubmit = retry,
         .onCancel = cancel});
  };
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

}  // namespace dialog
