#pragma once
// The log-in dialogs a connecting session asks with: the connection password, the peer's OS account (with or
// without the password), the second-factor code, and the wrong-password box.
#include <QUuid>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/widgets/text_controller.h"
#include "engine/reactive.h"

namespace common {
class OverlayDialogManager;
}
namespace engine {
class Engine;
}

namespace dialog {

// The fields one showing of the log-in dialog has; a block shows only when its controllers are given.
struct ConnectDialogFields {
  std::shared_ptr<common::TextController> osUsernameController{};
  std::shared_ptr<common::TextController> osPasswordController{};
  std::shared_ptr<common::TextController> passwordController{};
  std::optional<std::string> osAccountDescTip{};
  bool canRememberAccount = true;
};

// What one showing of the log-in dialog holds; the dialog's widgets drive it.
class ConnectDialogState {
 public:
  ConnectDialogState(engine::Engine& window, QUuid sessionId, ConnectDialogFields fields);

  const ConnectDialogFields& fields() const { return fields_; }
  bool hasOsAccount() const { return fields_.osUsernameController && fields_.osPasswordController; }
  bool offersRememberAccount() const { return fields_.canRememberAccount && fields_.osUsernameController; }

  engine::Observable<std::string> usernameError;
  engine::Observable<bool> rememberPassword{false};
  engine::Observable<bool> rememberAccount{false};

  // Reads the core's remember flag into the check boxes it seeds.
  QCoro::Task<> readRemembered();
  // Checks the fields and sends the log-in; false while the dialog is to stay open.
  bool submit();

 private:
  engine::Engine& window_;
  QUuid sessionId_;
  ConnectDialogFields fields_;
  engine::Subscription clearErrorOnEdit_;
};

QCoro::Task<> enterPasswordDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager);
QCoro::Task<> enterUserLoginDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager,
                                   std::string osAccountDescTip, bool canRememberAccount);
QCoro::Task<> enterUserLoginAndPasswordDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager,
                                              std::string osAccountDescTip, bool canRememberAccount);
// Reads the remember flags, dismisses the session's dialogs and shows the log-in dialog.
QCoro::Task<> connectDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager, ConnectDialogFields fields);

QCoro::Task<> enter2FaDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager);
QCoro::Task<> wrongPasswordDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager, std::string type,
                                  std::string title, std::string text);

}  // namespace dialog
