#pragma once
// Shows a dialog in the window's own dialog manager without waiting for it to close.
#include <optional>
#include <string>

#include "common/dialog_manager.h"

namespace engine {
class Engine;
}

namespace dialog {

void showWindowDialog(engine::Engine& window, common::OverlayDialogManager::Builder<bool> builder,
                      common::DialogOptions options = {});

// Shown under a field: none for the empty text.
std::optional<std::string> errorOrNone(const std::string& error);
std::string trimmed(const std::string& text);

}  // namespace dialog
