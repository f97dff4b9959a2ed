/*
 * Edits the ID, relay and API servers and the key, and moves the same settings through the
 * clipboard as text. The stored options are read and turned into a config, whose values fill four
 * text controllers in a shared state. Saving, exporting and importing work on those controllers,
 * so they see unsaved edits. Saving and importing both go through setServerConfig and share one
 * set of errors, which the content shows under the fields. A successful save closes the dialog,
 * while a failed one leaves it open for correction.
 */
#include "common/widgets/dialog/server_settings_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/toast.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/text_controller.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {
namespace {

// State shared by the builder, the button handlers and a running save; shared ownership keeps it
// alive until the last of them is done. The fields are ordered ID server, relay server, API
// server, key, and the code reaches them by these indexes 0 to 3.
struct DialogState {
  common::ServerFields fields;
  // Held by its own shared pointer because setServerConfig and importConfig take the errors
  // without the rest of the state.
  std::shared_ptr<common::ServerErrors> errors = std::make_shared<common::ServerErrors>();
  engine::Observable<bool> inProgress{false};
};

// One row: the label in a box 120 wide, a gap of 8, and the field with its error under it.
void buildField(engine::ViewBuilder& ui, engine::Engine& window, const char* name, const std::string& label,
                const std::shared_ptr<common::TextController>& controller, const std::string& error, bool autoFocus) {
  ui.row(name, [&] {
    auto title = ui.add<QLabel>();
    title->setText(QString::fromStdString(label));
    title->setFixedWidth(120);
    auto field = ui.make(name, [&] {
      auto made = new common::DialogTextField(
          {.controller = controller, .keyboardType = common::KeyboardType::visiblePassword, .autoFocus = autoFocus});
      made->setObjectName(name);
      return made;
    });
    // An empty text stands for no error; the field itself expects nullopt for that.
    field->setErrorText(error.empty() ? std::nullopt : std::optional(error));
    (void)window;
  });
}

// Takes state and scope by value, since the coroutine goes on after the click handler that spawned
// it has returned. The progress flag spans just the store call and is reset before the outcome is
// handled, so a failed save leaves the dialog ready for another try.
QCoro::Task<> save(std::shared_ptr<DialogState> state, common::DialogScope<bool> scope, std::function<void()> onSaved) {
  auto alive = engine::guard(scope.window());
  engine::Engine& window = scope.window();
  state->inProgress.set(true);
  // The argument order follows the field indexes; swapping two of them would store one server's
  // address as another's.
  auto config = common::ServerConfig::make(state->fields[0]->text(), state->fields[1]->text(),
                                           state->fields[2]->text(), state->fields[3]->text());
  // The config was just made from the fields, so no fields are passed along here, unlike in
  // importConfig.
  bool stored = co_await alive(common::setServerConfig(window, std::nullopt, state->errors, config));
  state->inProgress.set(false);
  if (stored) {
    scope.close(true);
    // The toast goes to the window and not to the scope, as the dialog has already been closed.
    common::showToast(window, common::translate(window, "Successful"));
    // Runs after a successful store and may be empty; a failure or a cancel does not call it.
    if (onSaved) onSaved();
  } else {
    common::showToast(window, common::translate(window, "Failed"));
  }
}

}  // namespace

// Waits for the core's options, then hands over to showServerSettingsWithValue, which does not
// wait for the user. An answer that cannot be used is logged, and the dialog opens all the same
// from an empty option map.
QCoro::Task<> showServerSettings(common::OverlayDialogManager& manager, std::function<void()> onSaved) {
  auto alive = engine::guard(&manager, manager.window());
  engine::Engine& window = manager.window();
  std::string answer = co_await alive(models::platformFFI(window).ffiBind().mainGetOptions());
  std::map<std::string, std::string> options;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so takes the logging branch below, together with valid JSON of another kind, such as an array.
  nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  if (parsed.is_object()) {
    for (auto& [key, value] : parsed.items()) {
      // Values of other types are dropped: {"a":"x","b":5} leaves just "a" in the map.
      if (value.is_string()) options[key] = value.get<std::string>();
    }
  } else {
    qDebug().noquote() << "Invalid server config: " << QString::fromStdString(answer);
  }
  showServerSettingsWithValue(common::ServerConfig::fromOptions(options), manager, std::move(onSaved));
}

// Builds the state from the given config and starts the dialog in a coroutine of its own, so the
// caller gets control back without an answer. The manager is passed on by reference and has to
// outlive that coroutine.
void showServerSettingsWithValue(const common::ServerConfig& config, common::OverlayDialogManager& manager,
                                 std::function<void()> onSaved) {
  auto state = std::make_shared<DialogState>();
  // This order is what the indexes in save, the export handler and the content rely on.
  state->fields = {std::make_shared<common::TextController>(config.idServer),
                   std::make_shared<common::TextController>(config.relayServer),
                   std::make_shared<common::TextController>(config.apiServer),
                   std::make_shared<common::TextController>(config.key)};
  // The lambda captures nothing and gets all it needs as parameters. Parameters are kept in the
  // coroutine's frame, while captures would belong to the lambda object, which is gone at the end
  // of this statement although the coroutine is still waiting.
  engine::spawn([](common::OverlayDialogManager& m, std::shared_ptr<DialogState> state,
                   std::function<void()> onSaved) -> QCoro::Task<> {
    // A named builder: a temporary inside the awaited call would be destroyed twice.
    common::OverlayDialogManager::Builder<bool> builder =
        [state, onSaved](const common::DialogScope<bool>& scope) {
          engine::Engine& window = scope.window();
          // The OK button and onSubmit share this handler. The save runs as a spawned task because
          // the handler itself cannot wait.
          auto submit = [state, scope, onSaved] { engine::spawn(save(state, scope, onSaved)); };
          auto cancel = [scope] { scope.close(); };
          return common::customAlertDialog(
              scope.ui(),
              {
                  .title =
                      [&](engine::ViewBuilder& ui) {
                        ui.row("title", [&] {
                          ui.add<QLabel>()->setText(scope.qtr("ID/Relay Server"));
                          ui.stretch();
                          auto import = ui.add<QToolButton>("import", [state, &window](QToolButton* b) {
                            b->setObjectName("importServerConfig");
                            engine::Engine* w = &window;
                            // The button is the context object, so the connection ends with it;
                            // the copied state keeps the fields and errors alive for the import.
                            QObject::connect(b, &QToolButton::clicked, b, [w, state] {
                              engine::spawn(common::importConfig(*w, state->fields, state->errors));
                            });
                          });
                          import->setIcon(QIcon(peer_icons::icon("import", 18, import->palette().buttonText().color())));
                          import->setToolTip(scope.qtr("Import server config"));
                          auto exportButton = ui.add<QToolButton>("export", [state, &window](QToolButton* b) {
                            b->setObjectName("exportServerConfig");
                            engine::Engine* w = &window;
                            QObject::connect(b, &QToolButton::clicked, b, [w, state] {
                              // Encodes what is in the fields at the click, including edits not
                              // saved yet, and does not validate them here.
                              auto text = common::ServerConfig::make(state->fields[0]->text(), state->fields[1]->text(),
                                                                     state->fields[2]->text(), state->fields[3]->text())
                                              .encode();
                              qDebug().noquote() << "ServerConfig export: " + QString::fromStdString(text);
                              QApplication::clipboard()->setText(QString::fromStdString(text));
                              common::showToast(*w, common::translate(*w, "Export server configuration successfully"));
                            });
                          });
                          exportButton->setIcon(
                              QIcon(peer_icons::icon("export", 18, exportButton->palette().buttonText().color())));
                          exportButton->setToolTip(scope.qtr("Export Server Config"));
                        });
                      },
                  .content =
                      [&](engine::ViewBuilder& ui) {
                        ui.column("fields", [&] {
                          // The first field alone asks for the focus.
                          buildField(ui, window, "idServer", scope.translate("ID Server"), state->fields[0],
                                     state->errors->idServer.get(), true);
                          buildField(ui, window, "relayServer", scope.translate("Relay Server"), state->fields[1],
                                     state->errors->relayServer.get(), false);
                          buildField(ui, window, "apiServer", scope.translate("API Server"), state->fields[2],
                                     state->errors->apiServer.get(), false);
                          // The key has no entry among the errors shown here, so its error text is
                          // a constant empty one.
                          buildField(ui, window, "key", "Key", state->fields[3], "", false);
                          common::dialogProgressBar(ui, state->inProgress.get());
                        })->setFixedWidth(500);
                      },
                  .actions =
                      [&](engine::ViewBuilder& ui) {
                        dialog::cancelAndOk(ui, window, cancel, submit);
                      },
                  .onSubmit = submit,
                  .onCancel = cancel,
              });
        };
    // The result is not needed: save has done its work by then, and a cancel changes nothing.
    std::optional<bool> ignored = co_await m.show<bool>(std::move(builder));
    (void)ignored;
  }(manager, state, std::move(onSaved)));
}

}  // namespace dialog

namespace common {

// Works without the dialog's scope, so the dialog stays open after an import. Each path ends in
// one toast: empty clipboard, success, or invalid configuration.
QCoro::Task<> importConfig(engine::Engine& window, ServerFields fields, std::shared_ptr<ServerErrors> errors) {
  auto alive = engine::guard(window);
  // Trimmed first, so a clipboard holding just blanks counts as empty and a line end copied along
  // does not reach decode.
  const std::string text = trim(QApplication::clipboard()->text().toStdString());
  if (text.empty()) {
    showToast(window, translate(window, "Clipboard is empty"));
    co_return;
  }
  std::optional<ServerConfig> config = ServerConfig::decode(text);
  bool stored = false;
  // An ID server is required: a text that decodes but lacks one is reported as invalid without
  // touching the stored settings. The same message covers a failed decode and a refused store.
  if (config && !config->idServer.empty()) stored = co_await alive(setServerConfig(window, fields, errors, *config));
  showToast(window, translate(window, stored ? "Import server configuration successfully" : "Invalid server configuration"));
}

}  // namespace common
