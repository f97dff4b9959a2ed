// The proxy dialog of the Network tab.
#include <QHBoxLayout>
#include <QLabel>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/server_config.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/text_controller.h"
#include "desktop/pages/network_tab.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop_setting_page {
namespace {

using models::core;

// Shared by the dialog's builder, its button callbacks and the submit coroutine. The text lives in
// the controllers and not in the widgets, so a repeated build can attach to the same text. submit
// writes serverError and inProgress, and the builder reads them.
struct ProxyState {
  std::shared_ptr<common::TextController> server, username, password;
  engine::Observable<std::string> serverError;
  engine::Observable<bool> inProgress{false};
  bool fixed = false;
};

// The common minimum width and right alignment make the fields of the three rows start at the same
// x, as long as no label needs more than 140 pixels.
QLabel* rowLabel(engine::ViewBuilder& ui, const QString& text) {
  auto label = ui.add<QLabel>();
  label->setText(text);
  label->setMinimumWidth(140);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Tests the address first, then stores the settings and closes the dialog with true. A failed test
// stores nothing and leaves the dialog open with the message at the server field. The state and
// scope come by value, so the coroutine's frame keeps them through the waits.
QCoro::Task<> submit(std::shared_ptr<ProxyState> state, common::DialogScope<bool> scope) {
  engine::Engine& window = scope.window();
  auto alive = engine::guard(window);
  // An earlier error is cleared and the progress bar switched on before the first wait, so both
  // show while the test runs.
  state->serverError.set("");
  state->inProgress.set(true);
  const std::string proxy = common::trim(state->server->text());
  const std::string username = common::trim(state->username->text());
  // The password is trimmed like the other two, so spaces at its ends are not stored.
  const std::string password = common::trim(state->password->text());
  // An empty server skips the test and is passed on as empty, so clearing the field is a valid
  // submission.
  if (!proxy.empty()) {
    const size_t scheme = proxy.find("://");
    const std::string address = scheme == std::string::npos ? proxy : proxy.substr(scheme + 3);
    std::string error = co_await alive(core(window).mainTestIfValidServer(address, false));
    if (!error.empty()) {
      state->serverError.set(common::translate(window, error));
      // Needed on this path only because the dialog stays open; on success it closes with the bar
      // still on.
      state->inProgress.set(false);
      co_return;
    }
  }
  co_await alive(core(window).mainSetSocks(proxy, username, password));
  scope.close(true);
}

}  // namespace

// Reads the stored proxy before the dialog opens, so the fields start filled in, and finishes when
// the dialog is done.
QCoro::Task<> changeSocks5Proxy(engine::Engine& window) {
  auto alive = engine::guard(window);
  std::vector<std::string> socks = co_await alive(core(window).mainGetSocks());
  auto state = std::make_shared<ProxyState>();
  // The entries are server, username and password, in that order. A list of any other size leaves
  // all three fields empty and is not indexed.
  const bool three = socks.size() == 3;
  state->server = std::make_shared<common::TextController>(three ? socks[0] : "");
  state->username = std::make_shared<common::TextController>(three ? socks[1] : "");
  state->password = std::make_shared<common::TextController>(three ? socks[2] : "");
  // Read once, before the dialog opens. When true, the fields are disabled and the submit handler
  // is left empty, so submitting from the keyboard has nothing to run either.
  state->fixed = common::isOptionFixed(window, "proxy-url");
  const int maxLength = static_cast<int>(core(window).mainMaxEncryptLen());
  // Captures the shared state and the length by value, because the builder runs after this
  // coroutine has moved on to waiting for the dialog.
  common::OverlayDialogManager::Builder<bool> build = [state, maxLength](const common::DialogScope<bool>& scope) {
    engine::Engine& w = scope.window();
    // The two callbacks copy the scope and state, since they are called long after this build has
    // returned.
    auto ok = [state, scope] { engine::spawn(submit(state, scope)); };
    auto cancel = [scope] { scope.close(); };
    // The title, content and actions lambdas capture this build's locals by reference, so they
    // must run within this call. The submit and cancel handlers are copies and may be kept.
    return common::customAlertDialog(
        scope.ui(),
        {
            .title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(scope.qtr("Socks5/Http(s) Proxy")); },
            .content =
                [&](engine::ViewBuilder& ui) {
                  ui.column("rows", [&] {
                    ui.row("server", [&] {
                      rowLabel(ui, scope.qtr("Server"))->setToolTip(scope.qtr("default_proxy_tip"));
                      auto field = ui.make("proxyServer", [&] {
                        auto f = new common::DialogTextField({.controller = state->server});
                        f->setObjectName("proxyServer");
                        return f;
                      });
                      // The error and the enabled flag are set outside the make lambda, so each
                      // run of the builder applies their current values. An empty error becomes
                      // nullopt, so the field gets no error text at all.
                      const std::string& error = state->serverError.get();
                      field->setErrorText(error.empty() ? std::nullopt : std::optional(error));
                      field->setEnabled(!state->fixed);
                    });
                    ui.row("username", [&] {
                      rowLabel(ui, scope.qtr("Username") + ":");
                      auto field = ui.make("proxyUsername", [&] {
                        auto f = new common::DialogTextField({.controller = state->username, .autoFocus = false});
                        f->setObjectName("proxyUsername");
                        return f;
                      });
                      field->setEnabled(!state->fixed);
                    });
                    ui.row("password", [&] {
                      rowLabel(ui, scope.qtr("Password") + ":");
                      auto field = ui.make("proxyPassword", [&] {
                        auto f = new common::PasswordWidget(
                            w, {.controller = state->password, .autoFocus = false, .hintKey = "", .titleKey = ""});
                        f->setObjectName("proxyPassword");
                        // QLineEdit cuts typed or pasted text at this many characters, which keeps
                        // the input within the length the core reports for encryption.
                        f->field()->edit()->setMaxLength(maxLength);
                        return f;
                      });
                      field->setEnabled(!state->fixed);
                    });
                    common::dialogProgressBar(ui, state->inProgress.get());
                  })->setFixedWidth(500);
                },
            .actions =
                [&](engine::ViewBuilder& ui) {
                  // A fixed proxy offers no "OK" at all, not a disabled one.
                  if (state->fixed) {
                    common::dialogButton(ui, w, "Cancel", cancel, {.isOutline = true});
                  } else {
                    dialog::cancelAndOk(ui, w, cancel, ok);
                  }
                },
            .onSubmit = state->fixed ? std::function<void()>() : std::function<void()>(ok),
            .onCancel = cancel,
        });
  };
  co_await alive(common::windowDialogManager(window).show<bool>(std::move(build)));
}

}  // namespace desktop_setting_page
