#include "models/printer_model.h"

#include <QDebug>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace common {

std::vector<std::string> getPrinterNames(engine::Engine& window) {
  const std::string text = models::platformFFI(window).ffiBind().mainGetPrinterNames();
  std::vector<std::string> names;
  if (text.empty()) return names;
  try {
    for (const auto& name : nlohmann::json::parse(text)) {
      if (name.is_string()) names.push_back(name.get<std::string>());
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "failed to decode the printer names:" << error.what();
  }
  return names;
}

}  // namespace common

namespace models {

PrinterOptions PrinterOptions::load(engine::Engine& window) {
  bridge::KestrioImpl& core = platformFFI(window).ffiBind();
  PrinterOptions options;
  options.action = core.mainGetLocalOption(kKeyPrinterIncomingJobAction);
  if (options.action != kValuePrinterIncomingJobDismiss && options.action != kValuePrinterIncomingJobDefault &&
      options.action != kValuePrinterIncomingJobSelected) {
    options.action = kValuePrinterIncomingJobDefault;
  }
  options.printerNames = common::getPrinterNames(window);
  options.printerName = core.mainGetLocalOption(kKeyPrinterSelectedName);
  const auto& names = options.printerNames;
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
