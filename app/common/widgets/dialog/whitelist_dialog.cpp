/*
 * Lets the user edit the whitelist option as text with one entry per line. changeWhiteList reads
 * the stored list, swaps its commas for line breaks and shows it; OK goes through submit, which
 * parses the text and shows the first bad entry or hands the joined list to store. Clear skips the
 * parsing and stores the default value. Both ways end in store, which writes the option, tells the
 * caller and closes the dialog, in that order.
 */
#include "common/widgets/dialog/whitelist_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <memory>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/widgets/dialog/whitelist_entries.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

constexpr const char* kWhitelistKey = "whitelist";

// One object shared by the builder, the edit's signal handler and the buttons. The text is a plain
// string, while the error and the progress are observables read by the builder.
struct WhitelistState {
  std::string text;
  engine::Observable<std::string> error;
  engine::Observable<bool> inProgress{false};
  bool fixed = false;
  std::function<void()> onStored;
};

// The state, scope and value are taken by copy: the coroutine can be suspended at the write after
// the click handler that started it has returned.
QCoro::Task<> store(engine::Engine* window, std::shared_ptr<WhitelistState> state, common::DialogScope<bool> scope,
                    std::string value) {
  auto alive = engine::guard(*window);
  const std::string key = kWhitelistKey;
  co_await alive(models::platformFFI(*window).ffiBind().mainSetOption(key, value));
  // Runs after the write is done, so a caller that reads the option again here gets the new list.
  if (state->onStored) state->onStored();
  scope.close(true);
}

void submit(engine::Engine* window, const std::shared_ptr<WhitelistState>& state, const common::DialogScope<bool>& scope) {
  state->error.set("");
  state->inProgress.set(true);
  const common::WhitelistParse parse = common::parseWhitelist(state->text);
  // A bad entry stores nothing and keeps the dialog open with the text as typed. The progress bar
  // is taken back here; on success it stays until store closes the dialog.
  if (!parse.valid()) {
    state->error.set(common::translate(*window, "Invalid IP") + " " + parse.invalidEntry);
    state->inProgress.set(false);
    return;
  }
  // An empty list is stored as the default value, which makes OK on an empty field the same as
  // Clear.
  engine::spawn(store(window, state, scope, parse.value.empty() ? common::defaultOptionWhitelist(*window) : parse.value));
}

std::string linesOf(std::string stored) {
  for (char& c : stored) {
    if (c == ',') c = '\n';
  }
  return stored;
}

}  // namespace

QCoro::Task<> changeWhiteList(engine::Engine& window, std::function<void()> onStored) {
  auto alive = engine::guard(window);
  const std::string key = kWhitelistKey;
  const std::string stored = co_await alive(models::platformFFI(window).ffiBind().mainGetOption(key));
  auto state = std::make_shared<WhitelistState>();
  // The default stands for "no list" and is shown as an empty field, the reverse of what submit
  // does with an empty text.
  state->text = stored == common::defaultOptionWhitelist(window) ? std::string() : linesOf(stored);
  state->fixed = common::isOptionFixed(window, kWhitelistKey);
  state->onStored = std::move(onStored);
  showWindowDialog(window, [state](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto ok = [state, scope, w] { submit(w, state, scope); };
    auto clear = [state, scope, w] { engine::spawn(store(w, state, scope, common::defaultOptionWhitelist(*w))); };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("IP Whitelisting")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               auto sep = ui.add<QLabel>("sep");
               sep->setText(scope.qtr("whitelist_sep"));
               sep->setWordWrap(true);
               auto edit = ui.add<QPlainTextEdit>("entries", [state](QPlainTextEdit* e) {
                 // The text is filled in before textChanged is connected, so this first fill does
                 // not run the handler.
                 e->setPlainText(QString::fromStdString(state->text));
                 e->setFocus();
                 QObject::connect(e, &QPlainTextEdit::textChanged,
                                  [state, e] { state->text = e->toPlainText().toStdString(); });
               });
               // A fixed option can be read but not changed: the edit is disabled, and Clear and
               // OK are left out below, so only Cancel remains.
               edit->setEnabled(!state->fixed);
               const std::string error = state->error.get();
               auto errorLabel = ui.add<QLabel>("error");
               errorLabel->setStyleSheet("color: #E53935;");
               errorLabel->setText(QString::fromStdString(common::translate(*w, error)));
               errorLabel->setVisible(!error.empty());
               // A range from 0 to 0 makes the bar a busy indicator without a percentage.
               if (state->inProgress.get()) ui.add<QProgressBar>("progress")->setRange(0, 0);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               common::dialogButton(ui, *w, "Cancel", cancel, {.isOutline = true});
               if (!state->fixed) {
                 common::dialogButton(ui, *w, "Clear", clear, {.isOutline = true});
                 common::dialogButton(ui, *w, "OK", ok);
               }
             },
         .onCancel = cancel});
  });
}

}  // namespace dialog
