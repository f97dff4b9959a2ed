#pragma once
// The question before switching sides: OK asks the peer to take control of this computer, then closes the tab.
#include <QUuid>
#include <string>

#include <qcoro/qcorotask.h>

namespace common {
class OverlayDialogManager;
}

namespace dialog {

// A failing switch is logged and closes only the dialog: the sides did not switch, the tab stays.
QCoro::Task<> showConfirmSwitchSidesDialog(QUuid sessionId, std::string peerId,
                                           common::OverlayDialogManager& dialogManager);

}  // namespace dialog
