/*
 * Leads the user through raising the rights of the controlled side: waiting for acceptance,
 * reporting a block, requesting elevation, waiting for the UAC prompt and reporting an error. A
 * block or an error can lead to the request dialog, which sends the request to the core and then
 * opens the wait dialog. Tags built from the session id let the block message see that one of
 * those two is already open. Apart from the request dialog, which has its own form, they share
 * messageBox and differ in buttons and handlers.
 */
#include "common/widgets/dialog/elevation_dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>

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

// The value of RequestState::method that selects sending an account. It is compared with a
// std::string, so the text counts and not the pointer.
constexpr const char* kLogon = "logon";

// This tag and the next are both set on a dialog and looked up by showOnBlockDialog, so the two
// uses must build the same string.
std::string waitUacTag(const QUuid& sessionId) { return sessionTag(sessionId) + "-wait-uac"; }
std::string requestElevationTag(const QUuid& sessionId) { return sessionTag(sessionId) + "-request-elevation"; }

// The message-box body of type, title and text with these buttons; shown and awaited.
QCoro::Task<> messageBox(common::OverlayDialogManager& dialogManager, std::optional<std::string> tag, std::string type,
                         std::string title, std::string text,
                         std::function<void(engine::ViewBuilder&, const common::DialogScope<bool>&)> buttons,
                         std::function<void(const common::DialogScope<bool>&)> onSubmit,
                         std::function<void(const common::DialogScope<bool>&)> onCancel) {
  auto alive = engine::guard(&dialogManager);
  // Captures by value, so the builder has its own copies of the texts and handlers and does not
  // depend on this coroutine's arguments.
  common::OverlayDialogManager::Builder<bool> builder = [=](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    std::function<void()> submit, cancel;
    // An empty handler is left empty instead of being wrapped, since calling the wrapper would
    // throw std::bad_function_call. showWaitUacDialog passes neither handler, showWaitAcceptDialog
    // only the one for cancel.
    if (onSubmit) submit = [onSubmit, scope] { onSubmit(scope); };
    if (onCancel) cancel = [onCancel, scope] { onCancel(scope); };
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) { ui.make("body", [&] { return common::msgboxContent(*w, type, title, text); }); },
         .actions = [&](engine::ViewBuilder& ui) { buttons(ui, scope); },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  common::DialogOptions options{.tag = std::move(tag)};
  co_await alive(dialogManager.show<bool>(std::move(builder), std::move(options)));
}

void closeScope(const common::DialogScope<bool>& scope) { scope.close(false); }

}  // namespace

std::string onBlockText(const std::string& type, const std::string& translatedText, const std::string& translatedTip) {
  // Looks for "uac" anywhere in the type, in lower case only. For "wait-uac" the texts "A" and "B"
  // are joined by one line break; a type without it puts an empty line between them.
  const bool prompt = type.find("uac") != std::string::npos;
  return translatedText + (prompt ? "\n" : "\n\n") + translatedTip;
}

QCoro::Task<> showWaitAcceptDialog(std::string type, std::string title, std::string text,
                                   common::OverlayDialogManager& dialogManager) {
  // This function is not a coroutine, so the other dialogs are dismissed during the call itself,
  // before the message box is created. The reverse order would dismiss the new box as well.
  dialogManager.dismissAll();
  // Cancelling here ends the connection of the window instead of merely closing the dialog, so
  // both the button and the cancel action use it.
  auto closeTab = [](const common::DialogScope<bool>& scope) { common::closeConnection(scope.window()); };
  auto buttons = [closeTab](engine::ViewBuilder& ui, const common::DialogScope<bool>& scope) {
    common::dialogButton(ui, scope.window(), "Cancel", [closeTab, scope] { closeTab(scope); }, {.isOutline = true});
  };
  return messageBox(dialogManager, std::nullopt, std::move(type), std::move(title), std::move(text), buttons, {},
                    closeTab);
}

QCoro::Task<> showWaitUacDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager, std::string type) {
  dialogManager.dismissAll();
  auto buttons = [](engine::ViewBuilder& ui, const common::DialogScope<bool>& scope) {
    common::dialogButton(ui, scope.window(), "OK", [scope] { closeScope(scope); });
  };
  return messageBox(dialogManager, waitUacTag(sessionId), std::move(type), "Wait", "wait_accept_uac_tip", buttons, {},
                    {});
}

QCoro::Task<> showOnBlockDialog(QUuid sessionId, std::string type, std::string title, std::string text,
                                common::OverlayDialogManager& dialogManager) {
  // Once the user is waiting for UAC or filling in the request, a further block message is
  // dropped, as it would only cover that dialog. The caller still expects a task, so it gets one
  // that finishes at once.
  if (dialogManager.existing(waitUacTag(sessionId)) || dialogManager.existing(requestElevationTag(sessionId))) {
    return []() -> QCoro::Task<> { co_return; }();
  }
  engine::Engine& window = dialogManager.window();
  // Both parts are translated before they are joined, because the combined text is no translation
  // key of its own.
  const std::string shown =
      onBlockText(type, common::translate(window, text), common::translate(window, "request_elevation_tip"));
  // The handler runs when the user acts, perhaps after the manager is gone; the QPointer is null
  // by then, and no follow-up dialog is opened.
  QPointer<common::OverlayDialogManager> manager = &dialogManager;
  auto request = [manager, sessionId](const common::DialogScope<bool>& scope) {
    scope.close(true);
    if (manager) engine::spawn(showRequestElevationDialog(sessionId, *manager));
  };
  auto buttons = [request](engine::ViewBuilder& ui, const common::DialogScope<bool>& scope) {
    common::dialogButton(ui, scope.window(), "Wait", [scope] { closeScope(scope); }, {.isOutline = true});
    common::dialogButton(ui, scope.window(), "Request Elevation", [request, scope] { request(scope); });
  };
  // The type is copied, not moved, because the tag is built from it in the same call and the order
  // in which arguments are evaluated is not fixed. Including it gives block messages of different
  // types different tags.
  return messageBox(dialogManager, sessionTag(sessionId) + "-" + type, type, std::move(title), shown, buttons, request,
                    closeScope);
}

QCoro::Task<> showRequestElevationDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  auto alive = engine::guard(&dialogManager);
  struct RequestState {
    engine::Observable<std::string> method;  // empty: ask the peer's user; "logon": send an account
    std::shared_ptr<common::TextController> username = std::make_shared<common::TextController>();
    std::shared_ptr<common::TextController> password = std::make_shared<common::TextController>();
    engine::Observable<std::string> usernameError;
    engine::Observable<std::string> passwordError;
  };
  // Kept outside the builder, so the choice, the typed account and the error texts are still there
  // when the builder runs again.
  auto state = std::make_shared<RequestState>();
  dialogManager.dismissAll();
  QPointer<common::OverlayDialogManager> manager = &dialogManager;
  common::OverlayDialogManager::Builder<bool> builder = [state, manager,
                                                          sessionId](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    // Checks the account only for the logon choice, user name first. An empty name sets its error
    // and returns with the dialog still open and nothing sent. With "admin" and no password, the
    // name's error is cleared and the password's is set. Only when both are filled is the request
    // sent.
    auto submit = [state, scope, manager, sessionId, w] {
      auto& core = models::platformFFI(*w).ffiBind();
      if (state->method.get() == kLogon) {
        const std::string user = state->username->text();
        const std::string password = state->password->text();
        if (user.empty()) return state->usernameError.set(common::translate(*w, "Empty Username"));
        state->usernameError.set("");
        if (password.empty()) return state->passwordError.set(common::translate(*w, "Empty Password"));
        state->passwordError.set("");
        engine::spawn(core.sessionElevateWithLogon(sessionId, user, password));
      } else {
        engine::spawn(core.sessionElevateDirect(sessionId));
      }
      // The request has been spawned, not awaited, so the wait dialog opens without knowing its
      // outcome. This dialog is closed first with true, before showWaitUacDialog dismisses
      // whatever is open.
      scope.close(true);
      if (manager) engine::spawn(showWaitUacDialog(sessionId, *manager, "wait-uac"));
    };
    auto cancel = [scope] { scope.close(false); };
    const bool logon = state->method.get() == kLogon;
    // Adds one radio button whose checked state comes from state->method, so the buttons and the
    // fields below follow the same value.
    auto choice = [&](engine::ViewBuilder& ui, const std::string& key, const std::string& value,
                      const std::string& label) {
      auto radio = ui.add<QRadioButton>(key, [state, value](QRadioButton* r) {
        // Qt emits clicked for a user's click but not for setChecked, so setting the state below
        // does not write back into method. The captures are copies because the connection outlives
        // this call.
        QObject::connect(r, &QRadioButton::clicked, [state, value] { state->method.set(value); });
      });
      radio->setObjectName(QString::fromStdString(key));
      radio->setText(scope.qtr(label));
      radio->setChecked(state->method.get() == value);
    };
    // The title, content and action lambdas refer to the builder's locals and are valid only while
    // it runs; submit and cancel are called later and therefore capture by value.
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { titleText(ui, scope.qtr("Request Elevation")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               ui.column("choices", [&] {
                 choice(ui, "askUser", "", "Ask the remote user for authentication");
                 auto askNote = ui.add<QLabel>("askUserNote");
                 askNote->setText(scope.qtr("Choose this if the remote account is administrator"));
                 askNote->setStyleSheet("font-size: 13px; padding-left: 22px;");
                 choice(ui, "logon", kLogon, "Transmit the username and password of administrator");
                 // The account fields belong to the logon choice alone. Their text lives in the
                 // controllers of the shared state, so switching to the other choice and back does
                 // not lose it.
                 if (logon) {
                   auto note = ui.row("uacNote", [&] {
                     auto icon = ui.add<QLabel>("icon");
                     icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
                     icon->setAlignment(Qt::AlignTop);
                     auto tip = ui.add<QLabel>("tip");
                     tip->setWordWrap(true);
                     tip->setText(scope.qtr("still_click_uac_tip"));
                     tip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                   });
                   note->setObjectName("uacNote");
                   // A plain QWidget paints the border of a style sheet only with this attribute.
                   // The #uacNote selector relies on the object name set above and keeps the
                   // border off the labels inside.
                   note->setAttribute(Qt::WA_StyledBackground);
                   note->setStyleSheet("#uacNote { border: 1px solid #8e8e93; border-radius: 6px; }");
                   if (QLayout* inside = note->layout()) inside->setContentsMargins(8, 6, 8, 6);
                   auto username = ui.make("username", [&] {
                     return new common::DialogTextField({.title = scope.translate("Username"),
                                                         .hintText = scope.translate("elevation_username_tip"),
                                                         .prefixIcon = personIcon(),
                                                         .controller = state->username});
                   });
                   username->setObjectName("username");
                   username->setErrorText(errorOrNone(state->usernameError.get()));
                   auto password = ui.make("password", [&] {
                     return new common::PasswordWidget(*w, {.controller = state->password, .autoFocus = false});
                   });
                   password->setObjectName("password");
                   password->field()->setErrorText(errorOrNone(state->passwordError.get()));
                 }
               });
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, *w, cancel, submit, {.withIcons = true}); },
         .onSubmit = submit,
         .onCancel = cancel});
  };
  // The tag that showOnBlockDialog looks for while this dialog is open.
  common::DialogOptions options{.tag = requestElevationTag(sessionId)};
  co_await alive(dialogManager.show<bool>(std::move(builder), std::move(options)));
}

QCoro::Task<> showElevationError(QUuid sessionId, std::string type, std::string title, std::string text,
                                 common::OverlayDialogManager& dialogManager) {
  // Unlike the wait and request dialogs, this one does not dismiss the others before it is shown.
  QPointer<common::OverlayDialogManager> manager = &dialogManager;
  auto retry = [manager, sessionId](const common::DialogScope<bool>& scope) {
    scope.close(true);
    if (manager) engine::spawn(showRequestElevationDialog(sessionId, *manager));
  };
  // Compares the message as received, exactly and before any translation, and must come before
  // text is moved into messageBox. For "No permission" the Retry button is left out.
  const bool offerRetry = text != "No permission";
  auto buttons = [retry, offerRetry](engine::ViewBuilder& ui, const common::DialogScope<bool>& scope) {
    common::dialogButton(ui, scope.window(), "Cancel", [scope] { closeScope(scope); }, {.isOutline = true});
    if (offerRetry) common::dialogButton(ui, scope.window(), "Retry", [retry, scope] { retry(scope); });
  };
  return messageBox(dialogManager, sessionTag(sessionId) + "-" + type, type, std::move(title), std::move(text),
                    buttons, retry, closeScope);
}

}  // namespace dialog
