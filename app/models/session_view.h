#pragma once
// SessionView: what a session's models ask to have shown (message boxes, prompts, the session's dialogs,
// toasts, the chat window). The screen that opens the session installs the one that draws them (FFI::setView).
#include <QPointF>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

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

// A message box of the session by type, title, text and link.
struct MessageBox {
  QUuid session;
  std::string type;
  std::string title;
  std::string text;
  std::string link;
  std::function<void(bool forceRelay)> reconnect{};  // set: the box offers to reconnect
  std::optional<int> reconnectTimeout{};              // seconds
  std::function<void()> onSubmit{};                   // none: submitting closes the selected tab (not for "custom")
};

// What a message box type asks for in place of a box.
enum class SessionPrompt {
  password,
  wrongPassword,
  twoFactor,
  osLogin,
  osLoginAndPassword,
  adminLogin,
  adminLoginAndPassword,
  waitForAccept,
  blockedByElevation,
  waitForElevation,
  elevationError,
};

// What a submitted name gives: an error text key to show, or none to accept it.
using RenameCheck = std::function<std::optional<std::string>(const std::string& text)>;

class SessionView {
 public:
  virtual ~SessionView() = default;

  // Closes the session's dialogs and shows the box; does not wait.
  virtual void showMessageBox(MessageBox box) = 0;
  // Shows the dialog; does not wait. A button's action closes nothing by itself.
  virtual void showMessageDialog(MessageDialog dialog) = 0;
  virtual void prompt(SessionPrompt prompt, QUuid session, const std::string& type, const std::string& title,
                      const std::string& text) = 0;
  // OK (when the job is well formed) and Cancel close it.
  virtual void askForPrintJob(std::shared_ptr<PrintJobPrompt> prompt) = 0;
  // The peer's Windows sessions as the core lists them.
  virtual void askForWindowsSession(QUuid session, const std::string& sessions) = 0;
  // Whether a note is asked for when the connection ends; the note's answer is true when it was cancelled.
  virtual bool asksForNoteAtConnectionEnd() = 0;
  virtual QCoro::Task<bool> askForNoteAtConnectionEnd(std::string type, std::string title, std::string text) = 0;
  // "Connecting..." until the session answers; onCancel when the user gives up.
  virtual void showConnecting(std::function<void()> onCancel) = 0;
  // The text key over a spinner until the session's dialogs close.
  virtual void showWaiting(const std::string& text) = 0;
  // true: overwrite, false: cancel, none: skip or closed; forAll follows the box "Do this for all conflicts".
  virtual QCoro::Task<std::optional<bool>> askWhetherToOverwrite(std::string title, std::string path,
                                                                 bool showIdentical, std::shared_ptr<bool> forAll) = 0;
  // true: remove, false: cancel, none: closed; with showForAll a box writes forAll.
  virtual QCoro::Task<std::optional<bool>> askWhetherToRemove(std::string title, std::string content, bool showForAll,
                                                              std::shared_ptr<bool> forAll) = 0;
  // The new name of name once it passed the check; none when the question closed otherwise.
  virtual QCoro::Task<std::optional<std::string>> askForNewName(std::string name, RenameCheck check) = 0;
  // The text is shown as given (callers translate); in red for errors.
  virtual void showToast(const std::string& text, std::chrono::milliseconds duration, bool isError) = 0;
  virtual void showLoadingToast(std::chrono::milliseconds duration) = 0;
  // The chat window over the session's page at that position (in the page overlay's view); hideChat takes it away.
  virtual void showChat(QPointF position) = 0;
  virtual void hideChat() = 0;
  // Closes the peer's session tab, or the selected one; in a terminal window that closes with its last tab, the
  // window.
  virtual void closeConnection(const std::optional<std::string>& peerId = std::nullopt) = 0;
  virtual void closeDialog(const std::string& tag) = 0;
  virtual void closeAllDialogs() = 0;
};

// The view of a session no screen drew: it shows nothing and logs the first thing it was asked to show.
std::unique_ptr<SessionView> unshownSessionView();

}  // namespace models
