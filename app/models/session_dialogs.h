#pragma once
// The session's own dialogs on its dialog manager: the message-box body with a row of buttons (relay hint,
// waiting for the first image, screenshot prompt) and the incoming print job prompt.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common {
class OverlayDialogManager;
}

namespace models {

class PrintJobPrompt;

struct MessageDialogButton {
  std::string label;        // a text key
  std::string labelSuffix;  // shown after the translated label
  bool outline = false;
  bool highlightGreen = false;
  std::function<void()> onPressed;
};

// The message-box body of type, title and text, with these buttons in order, under the tag.
struct MessageDialog {
  std::string tag;
  std::string type;
  std::string title;
  std::string text;
  bool selectableText = false;
  int maxWidth = 500;
  std::vector<MessageDialogButton> buttons;
  std::function<void()> onCancel;
};

// Shows the dialog; does not wait. A button's action closes nothing by itself.
void showMessageDialog(common::OverlayDialogManager& manager, MessageDialog dialog);

// Shows the print prompt over its state; OK (when the job is well formed) and Cancel close it.
void showPrintPrompt(common::OverlayDialogManager& manager, std::shared_ptr<PrintJobPrompt> prompt);

}  // namespace models
