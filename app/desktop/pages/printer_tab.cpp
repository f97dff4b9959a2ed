/*
 * Builds the Printer settings tab from an outgoing and an incoming card. The page's builder makes
 * both cards from the stored options and one shared PrinterState, so a card shows whatever holds
 * at the time it is built. Pressing the install button, the arrival of its result, and a stored
 * radio or printer choice all end in PrinterState::rebuild.
 */
#include "desktop/pages/printer_tab.h"

#include <QLabel>
#include <QPointer>
#include <memory>

#include "common/common.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/printer_model.h"

namespace desktop_setting_page {
namespace {

constexpr const char* kInstallPrinterEvent = "install-printer-res";

using models::core;

// Shared by the page's builder, the widgets' callbacks and running coroutines, so it can outlive
// the page. The QPointer turns null when the page is destroyed, which makes a late rebuild do
// nothing. As it does not own the page, the page's builder can hold the state without a cycle.
struct PrinterState {
  engine::Engine* window;
  QPointer<SettingsTabPage> page;
  // The failed installation's message; empty shows the not-installed tip.
  std::string installError;

  void rebuild() {
    if (page) page->rebuild();
  }
};

using State = std::shared_ptr<PrinterState>;

QLabel* tip(engine::Engine& window, const std::string& key) {
  auto label = new QLabel(QString::fromStdString(common::translate(window, key)));
  label->setObjectName("printerTip");
  label->setWordWrap(true);
  return label;
}

// Each time this block is built the event handler is registered again under the same names. The
// handler holds the state weakly, so a result that arrives after the tab and its callbacks are
// gone is dropped.
QWidget* notInstalledBlock(const State& state) {
  engine::Engine& window = *state->window;
  const std::string app = common::appName(window);
  std::weak_ptr<PrinterState> weak = state;
  models::platformFFI(window).registerEventHandler(
      kInstallPrinterEvent, kInstallPrinterEvent,
      [weak](const nlohmann::json& event) -> QCoro::Task<> {
        auto state = weak.lock();
        if (!state) co_return;
        // An event without "success" counts as a failure. A failure without "msg" leaves
        // installError empty, so the block falls back to the not-installed tip.
        if (event.value("success", false)) {
          state->installError.clear();
        } else {
          state->installError = event.value("msg", std::string());
        }
        state->rebuild();
      },
      true);
  auto block = new QWidget;
  auto column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  if (state->installError.empty()) {
    // The application's name goes inside the braces of the key: for a name of "Demo", translate
    // gets "printer-{Demo}-not-installed-tip".
    column->addWidget(tip(window, "printer-{" + app + "}-not-installed-tip"));
  } else {
    auto error = new QLabel(QString::fromStdString(state->installError));
    error->setObjectName("printerInstallError");
    error->setWordWrap(true);
    error->setStyleSheet("color: red;");
    column->addWidget(error);
  }
  auto install = Button(window, "Install {" + app + "} Printer", [state] {
    // Cleared before the new attempt starts, so the red message of an earlier failure does not
    // stay up while this one runs.
    state->installError.clear();
    state->rebuild();
    engine::spawn(core(*state->window).mainSetCommon("install-printer", ""));
  });
  install->setObjectName("installPrinter");
  column->addWidget(install);
  return block;
}

QWidget* outgoingCard(const State& state) {
  engine::Engine& window = *state->window;
  auto& c = core(window);
  const std::string app = common::appName(window);
  QWidget* content;
  // The checks run from the broadest requirement to the narrowest, and the first that fails picks
  // the content: system support, then an installed client, then an installed printer. The string
  // answers must equal "true"; an empty or unexpected one counts as no.
  if (c.mainGetCommonSync("is-support-printer-driver") != "true") {
    content = tip(window, "printer-os-requirement-tip");
  } else if (!c.mainIsInstalled()) {
    content = tip(window, "printer-requires-installed-{" + app + "}-client-tip");
  } else if (c.mainGetCommonSync("is-printer-installed") != "true") {
    content = notInstalledBlock(state);
  } else {
    content = tip(window, "printer-{" + app + "}-ready-tip");
  }
  auto card = new Card(window, "Outgoing Print Jobs", {content});
  card->setObjectName("outgoingPrintCard");
  return card;
}

QWidget* incomingCard(const State& state) {
  engine::Engine& window = *state->window;
  const models::PrinterOptions options = models::PrinterOptions::load(window);
  // Works in two steps: called with an option's key, it returns the callback that takes the chosen
  // value and stores it under that key.
  auto storeLocal = [state](const char* key) {
    return [state, key](const std::string& value) {
      // The coroutine lambda captures nothing and takes its data as value parameters. Parameters
      // are copied into the coroutine's frame, while captures would die with the temporary lambda
      // at the first suspension.
      engine::spawn([](State state, std::string key, std::string value) -> QCoro::Task<> {
        auto alive = engine::guard(*state->window);
        co_await alive(core(*state->window).mainSetLocalOption(key, value));
        // Runs after the write has finished, so the options loaded by the next build include the
        // new value.
        state->rebuild();
      }(state, key, value));
    };
  };
  auto onAction = storeLocal(models::kKeyPrinterIncomingJobAction);
  auto card = new Card(window, "Incoming Print Jobs",
                       {new Radio(window, models::kValuePrinterIncomingJobDismiss, options.action, "Dismiss", onAction),
                        new Radio(window, models::kValuePrinterIncomingJobDefault, options.action,
                                  "use-the-default-printer-tip", onAction),
                        new Radio(window, models::kValuePrinterIncomingJobSelected, options.action,
                                  "use-the-selected-printer-tip", onAction)});
  card->setObjectName("incomingPrintCard");
  if (!options.printerNames.empty()) {
    // Built only when there are printer names to offer. The last argument is true only while the
    // stored action is the selected-printer one; choosing another radio button stores it and
    // rebuilds, which works the argument out again.
    auto printers = new setting_widgets::ComboBox(window, options.printerNames, options.printerNames, options.printerName,
                                                  storeLocal(models::kKeyPrinterSelectedName),
                                                  options.action == models::kValuePrinterIncomingJobSelected);
    printers->setObjectName("printerBox");
    card->addChild(printers);
  }
  // Disabled while incoming jobs are dismissed, and worked out afresh by the rebuild that follows
  // a change of action.
  card->addChild(new OptionCheckBox(window, "auto-print-tip", models::kKeyPrinterAllowAutoPrint,
                                    {.enabled = options.action != models::kValuePrinterIncomingJobDismiss, .isServer = false}));
  return card;
}

}  // namespace

QWidget* printerTab(engine::Engine& window) {
  auto state = std::make_shared<PrinterState>();
  state->window = &window;
  auto tab = new SettingsTabPage([state](QVBoxLayout* column) {
    column->addWidget(outgoingCard(state));
    column->addWidget(incomingCard(state));
  });
  tab->setObjectName("printerTab");
  // Can only be set once the page exists; a rebuild asked for before this line would find a null
  // pointer and do nothing.
  state->page = tab;
  return tab;
}

}  // namespace desktop_setting_page
