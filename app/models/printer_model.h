#pragma once
// The stored choice for incoming print jobs, repaired against the installed printers.
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace common {
// The local printers' names.
std::vector<std::string> getPrinterNames(engine::Engine& window);
}  // namespace common

namespace models {

inline constexpr const char* kKeyPrinterIncomingJobAction = "printer-incomming-job-action";
inline constexpr const char* kKeyPrinterSelectedName = "printer-selected-name";
inline constexpr const char* kKeyPrinterSave = "allow-printer-dialog-save";
inline constexpr const char* kKeyPrinterAllowAutoPrint = "allow-printer-auto-print";
inline constexpr const char* kValuePrinterIncomingJobDismiss = "dismiss";
inline constexpr const char* kValuePrinterIncomingJobDefault = "";
inline constexpr const char* kValuePrinterIncomingJobSelected = "selected";

struct PrinterOptions {
  std::string action;  // "dismiss", "" (ask) or "selected"
  std::vector<std::string> printerNames;
  std::string printerName;

  // A selected printer that is gone turns "selected" back into asking, and the repair is stored.
  static PrinterOptions load(engine::Engine& window);
};

}  // namespace models
