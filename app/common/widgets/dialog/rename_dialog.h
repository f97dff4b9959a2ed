#pragma once
// The rename dialog of tags and peers: one "Name" field holding the old name, checked on submit only.
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace dialog {

// The error text for a name as typed, or none when it is accepted.
using RenameValidator = std::function<std::optional<std::string>(const std::string& text)>;

struct RenameDialogOptions {
  RenameValidator validator{};
  std::function<void()> onCancel{};
};

// Shows the dialog and returns at once. Submit hands the text without the blanks at both ends to submit
// (when the validator accepts it) and closes; Cancel and Escape run onCancel and close.
void renameDialog(engine::Engine& window, const std::string& oldName, std::function<void(const std::string&)> submit,
                  RenameDialogOptions options = {});

}  // namespace dialog
