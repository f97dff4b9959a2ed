#pragma once
// The peer's OS account kept as session options: the OS password with its auto-login switch (typed on the
// peer when asked), and the OS user name with its password.
#include <QUuid>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace common {
class OverlayDialogManager;
}

namespace dialog {

// Without a password given it reads "os-password"; with login set a non-empty trimmed password is also typed
// on the peer. "auto-login" is stored as "Y" or the empty text. Both buttons run onClose after closing.
QCoro::Task<> showSetOSPassword(QUuid sessionId, bool login, common::OverlayDialogManager& dialogManager,
                                std::optional<std::string> osPassword, std::function<void()> onClose);
QCoro::Task<> showSetOSAccount(QUuid sessionId, common::OverlayDialogManager& dialogManager);

}  // namespace dialog
