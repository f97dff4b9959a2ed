/*
 * Runs the password login, its follow-up and the log-out confirmation as coroutines over the
 * window's dialog manager. loginDialog creates one shared LoginState, which the dialog builder,
 * the login coroutine and the provider entries all read and write. A submit goes through onLogin
 * to handleLoginResponse, which stores the token and closes the dialog through state->close, or
 * opens the verification step. Errors travel back as observable texts shown under the fields. When
 * the dialog is gone, loginDialog stops the polling and drops the subscriptions and the close
 * callback.
 */
#include "common/widgets/login.h"

#include <QLabel>
#include <QToolButton>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/login_state.h"
#include "common/server_error_text.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "utils/masked_secrets.h"

namespace login {

namespace {

using tovs::Json;

using models::core;
models::UserModel& userModel(engine::Engine& window) { return *models::globalFFI(window).userModel; }

// The exception text is put on one line and masked before it is shown under the password field.
std::string unknownError(const std::exception& error) { return "Unknown Error: " + utils::maskedText(common::oneLineText(error.what())); }

// Holds the state by shared_ptr, so it outlives the dialog while a call is pending. An empty field
// ends the attempt before any server call, the user name being checked first.
QCoro::Task<> onLogin(engine::Engine* window, std::shared_ptr<LoginState> state) {
  auto alive = engine::guard(*window);
  if (state->inProgress.get()) co_return;  // one password login at a time
  if (state->user->text().empty()) {
    state->userError.set(common::translate(*window, "Username missed"));
    co_return;
  }
  if (state->password->text().empty()) {
    state->passwordError.set(common::translate(*window, "Password missed"));
    co_return;
  }
  // Setting the running operation triggers the listener that clears the providers' failures, and
  // disables the provider buttons, since its value is not their name.
  state->runningOp.set(kPasswordLogin);
  state->inProgress.set(true);
  try {
    tovs::LoginRequest request;
    request.username = state->user->text();
    request.password = state->password->text();
    request.id = co_await alive(core(*window).mainGetMyId());
    request.uuid = co_await alive(core(*window).mainGetUuid());
    request.type = "account";
    tovs::LoginResponse answer = co_await alive(userModel(*window).login(std::move(request)));
    // Awaited inside the try, so a failure while storing the token is also shown under the
    // password.
    co_await alive(handleLoginResponse(*window, state, std::move(answer), true, state->close));
  } catch (const tovs::RequestException& error) {
    state->passwordError.set(common::translate(*window, error.cause));
  } catch (const std::exception& error) {
    state->passwordError.set(unknownError(error));
  }
  // Both handlers fall through to here, so a failed login frees the form as a finished one does.
  state->runningOp.set("");
  state->inProgress.set(false);
}

// The fields take none for "no error", while the state keeps an empty string for it.
std::optional<std::string> errorOrNone(const std::string& error) {
  return error.empty() ? std::nullopt : std::optional(error);
}

// The state owns these subscriptions, so the listeners hold it weakly; a shared pointer would make
// a cycle. Typing in a field clears that field's error.
void subscribe(const std::shared_ptr<LoginState>& state) {
  std::weak_ptr<LoginState> weak = state;
  state->subscriptions.push_back(state->user->listen([weak] {
    if (auto s = weak.lock()) s->userError.set("");
  }));
  state->subscriptions.push_back(state->password->listen([weak] {
    if (auto s = weak.lock()) s->passwordError.set("");
  }));
  // Another login starting clears the failures shown under the other providers.
  state->subscriptions.push_back(state->runningOp.listen([weak] {
    auto s = weak.lock();
    // A finished operation sets the name to empty, and returning here keeps the failure it has
    // just shown.
    if (!s || s->runningOp.get().empty()) return;
    for (auto& [name, entry] : s->entries) {
      if (name != s->runningOp.get()) entry->failureMessage.set("");
    }
  }));
}

common::CustomAlertDialog* buildLoginDialog(const common::DialogScope<bool>& scope, const std::shared_ptr<LoginState>& state,
                                    common::OverlayDialogManager& manager) {
  engine::Engine* w = &scope.window();
  auto login = [w, state] { engine::spawn(onLogin(w, state)); };
  // Clearing the progress does not stop a login call already sent; its coroutine goes on with its
  // own hold on the state.
  auto cancel = [scope, state] {
    state->inProgress.set(false);
    scope.close(false);
  };
  const std::string& running = state->runningOp.get();
  // While a provider such as "github" runs, both the button and submit get an empty function. A
  // running password login leaves them set, and onLogin turns the second call away.
  const bool providerRuns = !running.empty() && running != kPasswordLogin;
  return common::customAlertDialog(
      scope.ui(),
      {.title =
           [&](engine::ViewBuilder& ui) {
             ui.row("titleRow", [&] {
               ui.add<QLabel>("title")->setText(scope.qtr("Login"));
               ui.stretch("titleGap");
               auto close = ui.add<QToolButton>("close", [cancel](QToolButton* button) {
                 button->setObjectName("loginClose");
                 button->setText(QString::fromUtf8("\u00D7"));
                 button->setAutoRaise(true);
                 QObject::connect(button, &QToolButton::clicked, button, cancel);
               });
               close->setFocusPolicy(Qt::NoFocus);
             });
           },
       .content =
           [&](engine::ViewBuilder& ui) {
             auto form = ui.column("form", [&] {
               auto user = ui.make("user", [&] {
                 auto field =
                     new common::DialogTextField({.title = scope.translate("Username"), .controller = state->user});
                 common::prefixIconByLook(*w, field, ":/assets/account.svg");
                 return field;
               });
               user->setObjectName("loginUser");
               user->setErrorText(errorOrNone(state->userError.get()));
               auto password = ui.make("password", [&] {
                 return new common::PasswordWidget(*w, {.controller = state->password, .autoFocus = false});
               });
               password->setObjectName("loginPassword");
               password->field()->setErrorText(errorOrNone(state->passwordError.get()));
               common::dialogProgressBar(ui, state->inProgress.get());
               ui.row("loginRow", [&] {
                 ui.stretch("beforeLogin");
                 auto button = common::dialogButton(ui, *w, "Login", providerRuns ? std::function<void()>() : login);
                 button->setObjectName("loginButton");
                 button->setFixedSize(200, 38);
                 ui.stretch("afterLogin");
               });
               thirdAuthWidget(ui, *w, state, manager);
             });
             form->setMinimumWidth(400);
           },
       .onSubmit = providerRuns ? std::function<void()>() : login,
       .onCancel = cancel});
}

}  // namespace

// Fields of the wrong type are skipped, so a provider that is not an object yields an empty name
// and no icon.
ConfigOP ConfigOP::fromJson(const Json& provider) {
  ConfigOP config;
  if (provider.is_object() && provider.contains("name") && provider["name"].is_string()) config.name = provider["name"];
  if (provider.is_object() && provider.contains("icon") && provider["icon"].is_string()) config.icon = provider["icon"];
  return config;
}

std::shared_ptr<ProviderEntry> LoginState::entry(const ConfigOP& config) {
  // Indexing inserts a null pointer for a new name, filled in below. Later calls return the same
  // entry, so its timer and messages survive rebuilds of the dialog; the config of the first call
  // is kept.
  auto& found = entries[config.name];
  if (!found) {
    found = std::make_shared<ProviderEntry>();
    found->config = config;
  }
  return found;
}

// Branches on the answer's type; a missing type becomes empty and ends in the bad response
// message. The close callback may be null, in which case the dialog is left alone.
QCoro::Task<> handleLoginResponse(engine::Engine& window, std::shared_ptr<LoginState> state, tovs::LoginResponse answer,
                                  bool storeToken, std::function<void(bool)> close) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  const std::string type = answer.type.value_or("");
  if (type == "access_token") {
    if (!answer.accessToken) co_return;
    if (storeToken) {
      // Both options are written before the close, because closing lets loginDialog go on to
      // update the other models.
      co_await alive(core(*w).mainSetLocalOption("access_token", *answer.accessToken));
      // Without a user in the answer an empty object "{}" is stored.
      const std::string user = answer.user ? answer.user->toJson().dump() : Json::object().dump();
      co_await alive(core(*w).mainSetLocalOption("user_info", user));
    }
    if (close) close(true);
  } else if (type == "email_check") {
    // A missing tfa type counts as an email check; the only other kind accepted is "tfa_check".
    const std::string kind = answer.tfaType.value_or("email_check");
    if (kind != "email_check" && kind != "tfa_check") {
      state->passwordError.set("Failed, bad tfa type from server");
      co_return;
    }
    // onLogin is still waiting for this coroutine, so its own reset would leave the progress bar
    // running behind the verification dialog.
    state->inProgress.set(false);
    const std::optional<bool> verified =
        co_await alive(verificationCodeDialog(*w, answer.user, answer.secret, kind == "email_check"));
    // Cancelling the verification gives none and leaves the login dialog open for another try.
    // Closing with false still counts as a result in loginDialog, so the other models are updated.
    if (verified == true && close) close(false);
  } else {
    state->passwordError.set("Failed, bad response from server");
  }
}

// The state must have its user controller before subscribe runs, which listens on it. The result
// of the dialog is passed on unchanged after the cleanup.
QCoro::Task<std::optional<bool>> loginDialog(engine::Engine& window) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  common::OverlayDialogManager& manager = common::windowDialogManager(*w);
  auto state = std::make_shared<LoginState>();
  const std::optional<Json> stored = models::UserModel::getLocalUserInfo(*w);
  std::string name;
  if (stored && stored->contains("name") && (*stored)["name"].is_string()) name = (*stored)["name"];
  state->user = std::make_shared<common::TextController>(name);
  subscribe(state);
  // Spawned instead of awaited, so the dialog shows at once and the provider area appears when the
  // list arrives. The pointers are passed as parameters because a coroutine copies those into its
  // frame, whereas captures would die with the temporary lambda.
  engine::spawn([](engine::Engine* w, std::shared_ptr<LoginState> state) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    std::vector<Json> providers = co_await alive(models::UserModel::queryOidcLoginOptions(*w));
    state->providerOptions.set(std::move(providers));
  }(w, state));
  common::OverlayDialogManager* dialogs = &manager;
  common::OverlayDialogManager::Builder<bool> build = [state, dialogs](const common::DialogScope<bool>& scope) {
    // Each build renews the callback with its own scope.
    state->close = [scope](bool result) { scope.close(result); };
    return buildLoginDialog(scope, state, *dialogs);
  };
  // The user-name field asks for the focus when shown, and again 100 ms later.
  engine::singleShot(&manager, std::chrono::milliseconds(100), [dialogs] {
    // The overlay or the dialog may be gone by the time the timer fires, which leaves the list
    // empty.
    auto fields = dialogs->overlayState().state() ? dialogs->overlayState().state()->findChildren<common::DialogTextField*>("loginUser")
                                                  : QList<common::DialogTextField*>();
    if (!fields.isEmpty()) fields.first()->edit()->setFocus();
  });
  common::DialogOptions options{.tag = "login-dialog"};
  std::optional<bool> result = co_await alive(manager.show(std::move(build), std::move(options)));
  // A poll already under way can still hold the state; with close reset, onAuthBody skips the call
  // on the ended dialog.
  for (auto& [name, entry] : state->entries) entry->stopPolling();
  state->subscriptions.clear();
  state->close = nullptr;
  // None means the dialog was dismissed without a result, and the models are left as they are.
  if (result) co_await alive(models::UserModel::updateOtherModels(*w));
  co_return result;
}

void logOutConfirmDialog(engine::Engine& window) {
  common::OverlayDialogManager::Builder<bool> build = [](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto cancel = [scope] { scope.close(); };
    // Closes the confirmation first; the log-out then runs as a task of its own and does not
    // depend on the dialog.
    auto submit = [scope, w] {
      scope.close(true);
      engine::spawn(userModel(*w).logOut());
    };
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               auto text = ui.add<QLabel>("tip");
               text->setObjectName("logoutTip");
               text->setWordWrap(true);
               text->setText(scope.qtr("logout_tip"));
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               dialog::cancelAndOk(ui, *w, cancel, submit);
             },
         .maxContentWidth = 500,
         .onSubmit = submit,
         .onCancel = cancel});
  };
  // The builder is moved into the coroutine's parameters, so it stays alive after
  // logOutConfirmDialog has returned.
  engine::spawn([](engine::Engine* w, common::OverlayDialogManager::Builder<bool> build) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    common::DialogOptions options{.tag = "logout-confirm"};
    (void)co_await alive(common::windowDialogManager(*w).show(std::move(build), std::move(options)));
  }(&window, std::move(build)));
}

}  // namespace login
