/*
 * Reads the printer names from the bridge as JSON text and checks the stored print choice against
 * them. load first brings an unknown action back to asking, then looks for the chosen printer in
 * the list, and writes to the stored options only when that printer is missing.
 */
#include "models/printer_model.h"

#include <QDebug>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace common {

std::vector<std::string> getPrinterNames(engine::Engine& window) {
  const std::string text = models::platformFFI(window).ffiBind().mainGetPrinterNames();
  std::vector<std::string> names;
  if (text.empty()) return names;
  // The product's own virtual printer is never a target.
  const std::string own = appName(window) + " Printer";
  try {
    // An element that is not a string is kept as its JSON text, so the number 7 becomes "7".
    for (const auto& name : nlohmann::json::parse(text)) {
      std::string entry = name.is_string() ? name.get<std::string>() : name.dump();
      if (entry != own) names.push_back(std::move(entry));
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "failed to parse printer names, err:" << error.what();
    // Names gathered before the error are dropped, so callers get a whole list or none.
    names.clear();
  }
  return names;
}

}  // namespace common

namespace models {

PrinterOptions PrinterOptions::load(engine::Engine& window) {
  bridge::KestrioImpl& core = platformFFI(window).ffiBind();
  PrinterOptions options;
  options.action = core.mainGetLocalOption(kKeyPrinterIncomingJobAction);
  // An unknown value is replaced only in the returned options; the stored one stays.
  if (options.action != kValuePrinterIncomingJobDismiss && options.action != kValuePrinterIncomingJobDefault &&
      options.action != kValuePrinterIncomingJobSelected) {
    options.action = kValuePrinterIncomingJobDefault;
  }
  options.printerNames = common::getPrinterNames(window);
  options.printerName = core.mainGetLocalOption(kKeyPrinterSelectedName);
  const auto& names = options.printerNames;
  // With "selected" and printer A stored but only B and C installed, the action becomes "" and the
  // name B, and both are stored. An empty list, including one that failed to parse, gives an empty
  // name. Under the other actions a missing name is left alone.
  if (std::find(names.begin(), names.end(), options.printerName) == names.end() &&
      options.action == kValuePrinterIncomingJobSelected) {
    options.action = kValuePrinterIncomingJobDefault;
    options.printerName = names.empty() ? std::string() : names.front();
    engine::spawn(core.mainSetLocalOption(kKeyPrinterIncomingJobAction, options.action));
    engine::spawn(core.mainSetLocalOption(kKeyPrinterSelectedName, options.printerName));
  }
  return options;
}

}  // namespace models
