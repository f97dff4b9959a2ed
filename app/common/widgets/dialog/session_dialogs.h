#pragma once
// The session's own dialogs on its dialog manager: the message-box body with a row of buttons (relay hint,
// waiting for the first image, screenshot prompt) and the incoming print job prompt.
#include <memory>

#include "models/session_view.h"

namespace common {
class OverlayDialogManager;
}

namespace dialog {

// Shows the dialog; does not wait. A button's action closes nothing by itself.
void showMessageDialog(common::OverlayDialogManager& manager, models::MessageDialog dialog);

// Shows the print prompt over its state; OK (when the job is well formed) and Cancel close it.
void showPrintPrompt(common::OverlayDialogManager& manager, std::shared_ptr<models::PrintJobPrompt> prompt);

}  // namespace dialog
