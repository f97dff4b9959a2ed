// The second step of a login: the code sent by e-mail or the authenticator's code.
#include <QLabel>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/login.h"
#include "common/server_error_text.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "utils/masked_secrets.h"

namespace login {

namespace {

// Held by shared_ptr from the dialog's builder, its callbacks and the running request, so the
// typed code, the error and the busy flag outlast any one build of the dialog.
struct VerificationState {
  bool isEmail = true;
  std::optional<tovs::UserPayload> user;
  std::optional<std::string> secret;
  std::shared_ptr<common::TextController> code = std::make_shared<common::TextController>();
  engine::Observable<std::string> typed;  // the code as last edited: the Verify button follows it
  engine::Observable<std::string> error;
  engine::Observable<bool> inProgress{false};

  // In e-mail mode the text must be exactly 6 bytes long: "12345" is incomplete, "123456"
  // complete, and whether they are digits is not checked here. The other mode leaves the test to
  // the authenticator field.
  bool complete() const {
    const std::string& text = typed.get();
    return isEmail ? text.size() == 6 : common::Dialog2FaField::isReady(text);
  }
};

using models::core;

// Fills one login request from the state and closes the dialog with true once a token is stored.
// state and scope are taken by value because the coroutine suspends at its awaits, by which time
// the callback that started it has returned. A caught exception becomes text in state->error and
// the dialog stays open.
QCoro::Task<> onVerify(engine::Engine* window, std::shared_ptr<VerificationState> state, common::DialogScope<bool> scope) {
  auto alive = engine::guard(*window);
  // Raised before the first await, so that a second submit finds it set in verify and starts no
  // second request.
  state->inProgress.set(true);
  try {
    tovs::LoginRequest request;
    if (state->user) request.username = state->user->name;
    request.id = co_await alive(core(*window).mainGetMyId());
    request.uuid = co_await alive(core(*window).mainGetUuid());
    request.type = "email_code";
    request.verificationCode = state->code->text();
    // The type and verificationCode are filled alike in both modes; the authenticator's code is
    // sent a second time as tfaCode.
    if (!state->isEmail) request.tfaCode = state->code->text();
    request.secret = state->secret;
    const tovs::LoginResponse answer = co_await alive(models::globalFFI(*window).userModel->login(std::move(request)));
    if (answer.type == "access_token") {
      if (answer.accessToken) {
        // Awaited before the close, so the option is already written when the dialog's caller
        // receives true.
        co_await alive(core(*window).mainSetLocalOption("access_token", *answer.accessToken));
        state->inProgress.set(false);
        scope.close(true);
        co_return;
      }
    } else {
      state->error.set("Failed, bad response from server");
    }
  } catch (const tovs::RequestException& error) {
    state->error.set(common::translate(*window, error.cause));
  } catch (const std::exception& error) {
    // The exception's wording is not under this code's control, so it is brought to one line and
    // masked before the dialog shows it.
    state->error.set("Unknown Error: " + utils::maskedText(common::oneLineText(error.what())));
  }
  // The failing paths end here, which lets the user try again; the successful one has cleared the
  // flag and returned above.
  state->inProgress.set(false);
}

common::CustomAlertDialog* buildVerification(const common::DialogScope<bool>& scope, const std::shared_ptr<VerificationState>& state) {
  engine::Engine* w = &scope.window();
  // The field's readyCallback and the dialog's onSubmit call this without going through the
  // button, so the tests for a complete code and a request under way must be made here.
  auto verify = [w, state, scope] {
    if (state->complete() && !state->inProgress.get()) engine::spawn(onVerify(w, state, scope));
  };
  auto cancel = [scope] { scope.close(); };
  // An edit clears the last answer's error and copies the text into typed, which complete() reads;
  // without the copy the Verify button would not follow the typing.
  auto edited = [state] {
    state->error.set("");
    state->typed.set(state->code->text());
  };
  const std::optional<std::string> error = state->error.get().empty() ? std::nullopt : std::optional(state->error.get());
  return common::customAlertDialog(
      scope.ui(),
      {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("Verification code")); },
       .content =
           [&](engine::ViewBuilder& ui) {
             if (state->isEmail && state->user) {
               auto email = ui.make("email", [&] {
                 auto address = std::make_shared<common::TextController>(state->user->email);
                 auto field =
                     new common::DialogTextField({.title = "Email", .controller = address, .autoFocus = false});
                 common::prefixIconByLook(*w, field, ":/assets/email.svg");
                 return field;
               });
               email->setObjectName("verificationEmail");
               email->edit()->setReadOnly(true);
             }
             if (state->isEmail) ui.add<QWidget>("gap")->setFixedHeight(8);
             if (state->isEmail) {
               auto field = ui.make("code", [&] {
                 return new common::DialogEmailCodeField(
                     *w, {.controller = state->code, .onChanged = edited, .readyCallback = verify});
               });
               field->setObjectName("verificationCode");
               if (error) field->field()->setErrorText(error);
             } else {
               auto field = ui.make("tfa", [&] {
                 return new common::Dialog2FaField(*w, {.controller = state->code, .onChanged = edited, .readyCallback = verify});
               });
               // The same object name as the e-mail field's: one of the two exists at a time, so a
               // lookup by name works in both modes.
               field->setObjectName("verificationCode");
               if (error) field->field()->setErrorText(error);
             }
             common::dialogProgressBar(ui, state->inProgress.get());
           },
       .actions =
           [&](engine::ViewBuilder& ui) {
             common::dialogButton(ui, *w, "Cancel", cancel, {.isOutline = true});
             // An incomplete code gives the button an empty function in place of verify.
             common::dialogButton(ui, *w, "Verify", state->complete() ? std::function<void()>(verify) : std::function<void()>())
                 ->setObjectName("verifyButton");
           },
       .maxContentWidth = 300,
       .onSubmit = verify,
       .onCancel = cancel});
}

}  // namespace

QCoro::Task<std::optional<bool>> verificationCodeDialog(engine::Engine& window, std::optional<tovs::UserPayload> user,
                                                        std::optional<std::string> secret, bool isEmailVerification) {
  auto alive = engine::guard(window);
  auto state = std::make_shared<VerificationState>();
  state->isEmail = isEmailVerification;
  state->user = std::move(user);
  state->secret = std::move(secret);
  // The builder owns a reference to the state by value, since it is moved into the dialog manager
  // and must not point at this coroutine's locals.
  common::OverlayDialogManager::Builder<bool> build = [state](const common::DialogScope<bool>& scope) {
    return buildVerification(scope, state);
  };
  common::DialogOptions options{.tag = "verification-code"};
  std::optional<bool> result = co_await alive(common::windowDialogManager(window).show(std::move(build), std::move(options)));
  co_return result;
}

}  // namespace login
