#pragma once
// The question before restarting the peer device; OK sends the restart.
#include <QUuid>
#include <string>

#include <qcoro/qcorotask.h>

namespace models {
class PeerInfo;
}
namespace common {
class OverlayDialogManager;
}

namespace dialog {

// "Are you sure you want to restart \n<user>@<host>(<peer id>) ?"
std::string restartRemoteDeviceText(const std::string& question, const models::PeerInfo& pi, const std::string& id);

QCoro::Task<> showRestartRemoteDevice(const models::PeerInfo& pi, std::string id, QUuid sessionId,
                                      common::OverlayDialogManager& dialogManager);

}  // namespace dialog
