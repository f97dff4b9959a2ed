/*
 * Stands in for a session's screen when there is none. Requests to show something display nothing,
 * and the first one is logged as a warning through the shared unshown helper. Questions are
 * coroutines that finish without waiting for a person, so a model awaiting an answer carries on
 * with a neutral one.
 */
#include "models/session_view.h"

#include <QDebug>

namespace models {

namespace {

class UnshownSessionView : public SessionView {
 public:
  // The reconnect and onSubmit callbacks of the box are dropped without being called.
  void showMessageBox(MessageBox box) override { unshown("message box " + box.type); }
  void showMessageDialog(MessageDialog dialog) override { unshown("dialog " + dialog.tag); }
  void prompt(SessionPrompt, QUuid, const std::string& type, const std::string&, const std::string&) override {
    unshown("prompt " + type);
  }
  void askForPrintJob(std::shared_ptr<PrintJobPrompt>) override { unshown("print job prompt"); }
  void askForWindowsSession(QUuid, const std::string&) override { unshown("Windows sessions"); }
  bool asksForNoteAtConnectionEnd() override { return false; }
  // The answer false reads as "not cancelled", so the missing note does not hold up the end of the
  // connection.
  QCoro::Task<bool> askForNoteAtConnectionEnd(std::string type, std::string, std::string) override {
    unshown("note " + type);
    co_return false;
  }
  void showConnecting(std::function<void()>) override { unshown("connecting"); }
  void showWaiting(const std::string& text) override { unshown("waiting " + text); }
  // No value reads as skipped or closed, not as overwrite. The forAll flag keeps whatever the
  // caller put there.
  QCoro::Task<std::optional<bool>> askWhetherToOverwrite(std::string, std::string path, bool,
                                                         std::shared_ptr<bool>) override {
    unshown("overwrite question " + path);
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<bool>> askWhetherToRemove(std::string title, std::string, bool,
                                                      std::shared_ptr<bool>) override {
    unshown("removal question " + title);
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<std::string>> askForNewName(std::string name, RenameCheck) override {
    unshown("rename " + name);
    co_return std::nullopt;
  }
  void showToast(const std::string&, std::chrono::milliseconds, bool) override { unshown("toast"); }
  void showLoadingToast(std::chrono::milliseconds) override { unshown("loading toast"); }
  void showChat(QPointF) override { unshown("chat window"); }
  void hideChat() override {}
  void closeConnection(const std::optional<std::string>&) override { unshown("closing the connection"); }
  void closeDialog(const std::string&) override {}
  void closeAllDialogs() override {}

 private:
  // The flag belongs to the object and is not reset: after a toast and then a dialog, the log
  // names just the toast.
  void unshown(const std::string& what) {
    if (logged_) return;
    logged_ = true;
    qWarning().noquote() << "[SessionView] no screen shows this session; not shown:" << QString::fromStdString(what);
  }

  bool logged_ = false;
};

}  // namespace

std::unique_ptr<SessionView> unshownSessionView() { return std::make_unique<UnshownSessionView>(); }

}  // namespace models
