#pragma once
// Shows a dialog in the window's own dialog manager without waiting for it to close.
#include <functional>
#include <optional>
#include <string>

#include "common/dialog_manager.h"

namespace engine {
class Engine;
}

namespace dialog {

void showWindowDialog(engine::Engine& window, common::OverlayDialogManager::Builder<bool> builder,
                      common::DialogOptions options = {});

struct CancelAndOkOptions {
  bool withIcons = false;  // the close icon on "Cancel", the done icon on "OK"
  std::string okLabel = "OK";  // the text key of the second button
};

// The pair a dialog ends with: "Cancel" outlined, then "OK"; a none action disables its button.
void cancelAndOk(engine::ViewBuilder& ui, engine::Engine& window, std::function<void()> cancel, std::function<void()> ok,
                 CancelAndOkOptions options = {});

// Shown under a field: none for the empty text.
std::optional<std::string> errorOrNone(const std::string& error);
std::string trimmed(const std::string& text);

}  // namespace dialog
