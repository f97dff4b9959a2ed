/*
 * Turns two-factor login and the Telegram bot on or off. Both entry points work as switches: if
 * the core already has a valid setup they reset the option and call back without a dialog,
 * otherwise they open a set-up dialog. Each dialog keeps its input, error and callback in a shared
 * state object, which outlives single builds and is also held by the verifying coroutine. The
 * callback runs only after a change went through, and in the set-up dialogs just before they
 * close, so cancelling never triggers it.
 */
#include "common/widgets/dialog/two_factor_dialogs.h"

#include <QLabel>
#include <QRegularExpression>
#include <memory>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/widgets/busy_indicator.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/qr_code_view.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

using models::core;

// What one showing of the two-factor dialog keeps across its rebuilds. The controller holds the
// raw text, while the observable copy of it lets a build react to edits.
struct TwoFactorState {
  std::string provisioning;
  std::string secret;
  std::shared_ptr<common::TextController> code = std::make_shared<common::TextController>();
  // The trimmed code as last edited; an edit rebuilds the dialog (the OK button follows it).
  engine::Observable<std::string> typed;
  engine::Observable<std::string> error;
  std::function<void()> onChanged;
};

// What one showing of the bot dialog keeps across its rebuilds. The progress flag both guards
// against a second check and swaps the OK button for the busy indicator.
struct BotState {
  std::shared_ptr<common::TextController> token = std::make_shared<common::TextController>();
  engine::Observable<std::string> error;
  engine::Observable<bool> inProgress{false};
  std::function<void()> onChanged;
};

QLabel* smallSelectable(engine::ViewBuilder& ui, const engine::Key& key, const QString& text) {
  auto label = ui.add<QLabel>(key);
  label->setText(text);
  label->setWordWrap(true);
  // Lets the user copy the text with the mouse, which matters for the secret as the alternative to
  // scanning the QR code.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet("font-size: 12px;");
  return label;
}

QCoro::Task<> verifyCode(engine::Engine* window, std::shared_ptr<TwoFactorState> state, common::DialogScope<bool> scope) {
  auto alive = engine::guard(*window);
  // Read before the await, so the core checks the code as it was when the check began, even if the
  // user goes on typing.
  const std::string code = trimmed(state->code->text());
  bool valid = co_await alive(core(*window).mainVerify2Fa(code));
  if (!valid) {
    state->error.set(common::translate(*window, "wrong-2fa-code"));
    // The message reaches the field only while the content is being built, so a build is requested
    // here. The dialog stays open for another try.
    scope.rebuild();
    co_return;
  }
  if (state->onChanged) state->onChanged();
  scope.close(true);
}

void showTwoFactorSetUp(engine::Engine& window, std::shared_ptr<TwoFactorState> state) {
  showWindowDialog(window, [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto verify = [state, scope, w] { engine::spawn(verifyCode(w, state, scope)); };
    auto cancel = [scope] { scope.close(); };
    // Taken from the code as last edited; it decides below both whether OK gets a handler and
    // whether the field's error is cleared.
    const bool ready = common::Dialog2FaField::isReady(state->typed.get());
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("enable-2fa-title")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               smallSelectable(ui, "desc", scope.qtr("enable-2fa-desc"));
               ui.row("qrRow", [&] {
                 ui.stretch("before");
                 ui.make("qr", [] { return new common::QrCodeView(160); })
                     ->setText(QString::fromStdString(state->provisioning));
                 ui.stretch("after");
               });
               smallSelectable(ui, "secret", QString::fromStdString(state->secret))->setObjectName("secret");
               auto field = ui.make("code", [&] {
                 return new common::Dialog2FaField(
                     *w, {.controller = state->code,
                          .onChanged =
                              [state] {
                                // An edit drops the last refusal, so the message about a wrong
                                // code does not stay beside a new one.
                                state->error.set("");
                                state->typed.set(trimmed(state->code->text()));
                              },
                          .title = scope.translate("Verification code"),
                          .readyCallback = verify});
               });
               const std::string error = state->error.get();
               if (!error.empty()) {
                 field->field()->setErrorText(error);
               } else if (ready || state->typed.get().size() < 6) {
                 field->field()->setErrorText(std::nullopt);
               }
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               // OK gets an empty function until the code is ready.
               cancelAndOk(ui, *w, cancel, ready ? std::function<void()>(verify) : std::function<void()>());
             },
         .onCancel = cancel});
  });
}

QCoro::Task<> verifyToken(engine::Engine* window, std::shared_ptr<BotState> state, common::DialogScope<bool> scope) {
  auto alive = engine::guard(*window);
  const std::string token = trimmed(state->token->text());
  // The progress test is needed although the OK button is gone during a check, because the
  // dialog's submit action still leads here.
  if (token.empty() || state->inProgress.get()) co_return;
  state->inProgress.set(true);
  state->error.set("");
  std::string refused = co_await alive(core(*window).mainVerifyBot(token));
  // The core answers with an empty text for an accepted token and otherwise with the reason, which
  // is translated for display. On success the progress flag stays set, so a further submit is
  // ignored while the dialog closes.
  if (refused.empty()) {
    if (state->onChanged) state->onChanged();
    scope.close(true);
    co_return;
  }
  state->error.set(common::translate(*window, refused));
  // Reset after a refusal, which brings the OK button back and lets the user try again.
  state->inProgress.set(false);
}

void showBotSetUp(engine::Engine& window, std::shared_ptr<BotState> state) {
  showWindowDialog(window, [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto ok = [state, scope, w] { engine::spawn(verifyToken(w, state, scope)); };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("Telegram bot")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               smallSelectable(ui, "desc", scope.qtr("enable-bot-desc"));
               // The token is a secret: hidden, with the eye to show it.
               ui.make("token", [&] {
                 return new common::PasswordWidget(*w, {.controller = state->token, .hintKey = "Token", .titleKey = ""});
               });
               const std::string error = state->error.get();
               auto errorLabel = ui.add<QLabel>("error");
               errorLabel->setObjectName("botError");
               errorLabel->setStyleSheet("color: #E53935;");
               errorLabel->setWordWrap(true);
               errorLabel->setText(QString::fromStdString(error));
               // Hidden while there is no error, so the empty label takes no room in the layout.
               errorLabel->setVisible(!error.empty());
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               common::dialogButton(ui, *w, "Cancel", cancel, {.isOutline = true});
               if (state->inProgress.get()) {
                 ui.add<common::BusyIndicator>("busy");
               } else {
                 common::dialogButton(ui, *w, "OK", ok);
               }
             },
         .onSubmit = ok,
         .onCancel = cancel});
  });
}

}  // namespace

// Takes what follows the first "secret=" up to the next "&" or the end: "x?secret=ABC&issuer=y"
// gives "ABC". The value is returned as written, without percent-decoding, and a text with no such
// part gives an empty string.
std::string provisioningSecret(const std::string& provisioning) {
  static const QRegularExpression secret("secret=([^&]+)");
  const auto match = secret.match(QString::fromStdString(provisioning));
  return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

QCoro::Task<> change2fa(engine::Engine& window, std::function<void()> onChanged) {
  auto alive = engine::guard(window);
  auto& c = core(window);
  // An existing setup is turned off at once. The trusted devices are cleared with it, since their
  // trust came from a second-factor check, and the callback follows only after both core calls.
  if (c.mainHasValid2FaSync()) {
    const std::string key = "2fa";
    const std::string none;
    co_await alive(c.mainSetOption(key, none));
    co_await alive(c.mainClearTrustedDevices());
    if (onChanged) onChanged();
    co_return;
  }
  auto state = std::make_shared<TwoFactorState>();
  // Must be awaited before the dialog is shown, because the QR code and the secret are both drawn
  // from this text.
  state->provisioning = co_await alive(c.mainGenerate2Fa());
  state->secret = provisioningSecret(state->provisioning);
  state->onChanged = std::move(onChanged);
  // Completes with the dialog on screen, not with the code verified; the result arrives through
  // the callback stored in the state.
  showTwoFactorSetUp(window, state);
}

QCoro::Task<> changeBot(engine::Engine& window, std::function<void()> onChanged) {
  auto alive = engine::guard(window);
  auto& c = core(window);
  // Works like the two-factor switch but leaves the trusted devices alone.
  if (c.mainHasValidBotSync()) {
    const std::string key = "bot";
    const std::string none;
    co_await alive(c.mainSetOption(key, none));
    if (onChanged) onChanged();
    co_return;
  }
  // Nothing has to be fetched first here, as the user supplies the token in the dialog.
  auto state = std::make_shared<BotState>();
  state->onChanged = std::move(onChanged);
  showBotSetUp(window, state);
}

}  // namespace dialog
