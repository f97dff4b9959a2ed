/*
 * Holds what the user picks for one incoming print job, starting from the stored printer options.
 * The setters change the fields and notify listeners, and setSaveChoice also stores its flag. ok
 * answers the session and may store the choice for later jobs; cancel sends the session nothing
 * and at most stores a dismissal.
 */
#include "models/print_job_prompt.h"

#include <algorithm>

#include "common/common.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/printer_model.h"

namespace models {

PrintJobPrompt::PrintJobPrompt(engine::Engine& window, QUuid sessionId, nlohmann::json event)
    : window_(window), sessionId_(sessionId), event_(std::move(event)) {
  const PrinterOptions options = PrinterOptions::load(window);
  // The prompt offers no dismiss choice, so a stored "dismiss" starts out as the default printer.
  choice = options.action == kValuePrinterIncomingJobDismiss ? std::string(kValuePrinterIncomingJobDefault)
                                                              : options.action;
  selectedPrinter = options.printerName;
  printerNames = options.printerNames;
  saveChoice = common::mainGetLocalBoolOptionSync(window, kKeyPrinterSave);
}

int PrintJobPrompt::listHeight() const {
  // One printer gives 3 rows or 90, five give 150, and twenty stop at 8 rows or 240.
  return std::clamp(static_cast<int>(printerNames.size()), 3, 8) * kRowHeight;
}

void PrintJobPrompt::choose(const std::string& value) {
  choice = value;
  notifyListeners();
}

void PrintJobPrompt::selectPrinter(const std::string& name) {
  if (choice != kValuePrinterIncomingJobSelected) return;
  selectedPrinter = name;
  notifyListeners();
}

void PrintJobPrompt::setSaveChoice(bool save) {
  saveChoice = save;
  engine::spawn(common::mainSetLocalBoolOption(window_, kKeyPrinterSave, save));
  notifyListeners();
}

void PrintJobPrompt::setDontAskAgain(bool value) {
  dontAskAgain = value;
  notifyListeners();
}

void PrintJobPrompt::ok() {
  const auto id = event_.find("id");
  const auto path = event_.find("path");
  if (id == event_.end() || !id->is_number_integer()) throw std::invalid_argument("printer_request: no job id");
  if (path == event_.end() || !path->is_string()) throw std::invalid_argument("printer_request: no path");
  // An empty name stands for the default printer, whatever is still marked in the list.
  const std::string printer = choice == kValuePrinterIncomingJobDefault ? std::string() : selectedPrinter;
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  engine::spawn(core.sessionPrinterResponse(sessionId_, id->get<int32_t>(), path->get<std::string>(), printer));
  // Either flag stores the answer. With the default choice this also replaces the stored printer
  // name with an empty one.
  if (saveChoice || dontAskAgain) {
    engine::spawn(core.mainSetLocalOption(kKeyPrinterSelectedName, printer));
    engine::spawn(core.mainSetLocalOption(kKeyPrinterIncomingJobAction, choice));
  }
  // Only true is written here, so leaving the box unticked keeps the stored value as it was.
  if (dontAskAgain) engine::spawn(common::mainSetLocalBoolOption(window_, kKeyPrinterAllowAutoPrint, true));
}

void PrintJobPrompt::cancel() {
  if (dontAskAgain) {
    engine::spawn(platformFFI(window_).ffiBind().mainSetLocalOption(kKeyPrinterIncomingJobAction,
                                                                    kValuePrinterIncomingJobDismiss));
  }
}

}  // namespace models
