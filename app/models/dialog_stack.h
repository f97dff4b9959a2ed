#pragma once
// The part of a session's dialog stack that the session models use. The toolkit's dialog manager fills
// the slot; a window without one gets a stack that holds no dialogs and shows nothing.
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace models {

class PrintJobPrompt;

// The automatic retry and the submit action of a message box.
struct MsgBoxActions {
  std::function<void()> reconnect;      // none: the box does not retry
  std::optional<int> reconnectTimeout;  // seconds
  std::function<void()> onSubmit;
};

struct DialogButton {
  std::string label;  // a text key
  std::string labelSuffix;  // shown after the translated label
  bool outline = false;
  bool highlightGreen = false;
  std::function<void()> onPressed;
};

// A dialog showing the message-box body of type, title and text, with these buttons in order.
struct MessageDialog {
  std::string tag;
  std::string type;
  std::string title;
  std::string text;
  bool selectableText = false;
  int maxWidth = 500;
  std::vector<DialogButton> buttons;
  std::function<void()> onCancel;
};

class DialogStack {
 public:
  virtual ~DialogStack() = default;
  virtual void dismissAll() = 0;
  virtual void dismissByTag(const std::string& tag) = 0;
  virtual bool existing(const std::string& tag) const {
    (void)tag;
    return false;
  }
  // The message box of the type's buttons and icon (closes the other dialogs first).
  virtual void msgBox(const QUuid& sessionId, const std::string& type, const std::string& title,
                      const std::string& text, const std::string& link, MsgBoxActions actions) {
    (void)sessionId, (void)type, (void)title, (void)text, (void)link, (void)actions;
  }
  // A loading box with the translated text whose Cancel closes every dialog, then runs onCancel.
  virtual void showLoading(const std::string& textKey, std::function<void()> onCancel) {
    (void)textKey, (void)onCancel;
  }
  virtual void showMessageDialog(MessageDialog dialog) { (void)dialog; }
  // A transient text (translated by the caller), closed by a click, replacing an earlier one.
  virtual void showToast(const std::string& text, std::chrono::milliseconds duration, bool isError) {
    (void)text, (void)duration, (void)isError;
  }
  // The incoming print job prompt over the prompt's state; OK and Cancel close it.
  virtual void showPrintPrompt(std::shared_ptr<PrintJobPrompt> prompt) { (void)prompt; }
  // A loading indicator that a click closes and that lets clicks through.
  virtual void showLoadingToast(std::chrono::milliseconds duration) { (void)duration; }
};

using DialogStackFactory = std::function<std::unique_ptr<DialogStack>(engine::Engine&)>;
// The window's maker of session dialog stacks.
DialogStackFactory& dialogStackFactory(engine::Engine& window);

}  // namespace models
