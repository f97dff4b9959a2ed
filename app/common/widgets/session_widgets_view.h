/*
 * Declares the widget-based implementation of the view interface through which a session's models
 * reach the user. The models call the overrides, and these act through the one member, a weak
 * pointer to the session. Overrides that return a task give an answer to await; the void ones
 * return without one.
 */
#pragma once
// SessionWidgetsView: a session's view drawn by the session dialogs on the session's dialog manager and the
// chat window on the session page's overlay; the screen that opens the session installs it.
#include <memory>

#include "models/session_view.h"

namespace models {
// A forward declaration is enough for the weak pointer, which keeps the large model header out of
// the files that include this one.
class FFI;
}

namespace widgets {

class SessionWidgetsView : public models::SessionView {
 public:
  explicit SessionWidgetsView(std::weak_ptr<models::FFI> session) : session_(std::move(session)) {}

  void showMessageBox(models::MessageBox box) override;
  void showMessageDialog(models::MessageDialog dialog) override;
  void prompt(models::SessionPrompt prompt, QUuid session, const std::string& type, const std::string& title,
              const std::string& text) override;
  void askForPrintJob(std::shared_ptr<models::PrintJobPrompt> prompt) override;
  void askForWindowsSession(QUuid session, const std::string& sessions) override;
  // False as well when the session is gone, so nobody waits for a note then.
  bool asksForNoteAtConnectionEnd() override;
  QCoro::Task<bool> askForNoteAtConnectionEnd(std::string type, std::string title, std::string text) override;
  void showConnecting(std::function<void()> onCancel) override;
  void showWaiting(const std::string& text) override;
  QCoro::Task<std::optional<bool>> askWhetherToOverwrite(std::string title, std::string path, bool showIdentical,
                                                         std::shared_ptr<bool> forAll) override;
  QCoro::Task<std::optional<bool>> askWhetherToRemove(std::string title, std::string content, bool showForAll,
                                                      std::shared_ptr<bool> forAll) override;
  QCoro::Task<std::optional<std::string>> askForNewName(std::string name, models::RenameCheck check) override;
  void showToast(const std::string& text, std::chrono::milliseconds duration, bool isError) override;
  void showLoadingToast(std::chrono::milliseconds duration) override;
  void showChat(QPointF position) override;
  void hideChat() override;
  void closeConnection(const std::optional<std::string>& peerId) override;
  void closeDialog(const std::string& tag) override;
  void closeAllDialogs() override;

 private:
  // Locked anew in each call and not kept locked between calls, so an installed view never
  // prolongs the session's life.
  std::weak_ptr<models::FFI> session_;
};

// Installs them as the session's view.
void installSessionWidgets(const std::shared_ptr<models::FFI>& session);

}  // namespace widgets
