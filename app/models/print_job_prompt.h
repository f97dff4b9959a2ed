#pragma once
// The state of the incoming print job prompt and what its OK and Cancel store and send.
#include <QUuid>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class PrintJobPrompt : public engine::ChangeNotifier {
 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kListWidth = 500;

  PrintJobPrompt(engine::Engine& window, QUuid sessionId, nlohmann::json event);

  std::string choice;  // "" the default printer, "selected" the named one
  std::string selectedPrinter;
  std::vector<std::string> printerNames;
  bool saveChoice = false;
  bool dontAskAgain = false;

  // The printer list's height: the printers counted, clamped to 3 to 8 rows.
  int listHeight() const;
  void choose(const std::string& value);
  // Only while the named-printer choice is active.
  void selectPrinter(const std::string& name);
  // Stored at once.
  void setSaveChoice(bool save);
  void setDontAskAgain(bool value);
  // Sends the answer and stores the options; throws, storing nothing, for a malformed job.
  void ok();
  void cancel();

 private:
  engine::Engine& window_;
  QUuid sessionId_;
  nlohmann::json event_;
};

}  // namespace models
