#pragma once
// The dialogs of a held-up control: waiting for the peer's user to accept, input blocked by an elevation
// prompt or an elevated window, the elevation request (ask the user, or send an administrator account), the
// wait for the prompt and a failed elevation.
#include <QUuid>
#include <string>

#include <qcoro/qcorotask.h>

namespace common {
class OverlayDialogManager;
}

namespace dialog {

QCoro::Task<> showWaitAcceptDialog(std::string type, std::string title, std::string text,
                                   common::OverlayDialogManager& dialogManager);
// Under "<sid>-wait-uac": "Wait" and "wait_accept_uac_tip" with an OK that only closes.
QCoro::Task<> showWaitUacDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager, std::string type);
// Under "<sid>-<type>"; nothing while the wait or the request dialog of the session is open.
QCoro::Task<> showOnBlockDialog(QUuid sessionId, std::string type, std::string title, std::string text,
                                common::OverlayDialogManager& dialogManager);
// Under "<sid>-request-elevation".
QCoro::Task<> showRequestElevationDialog(QUuid sessionId, common::OverlayDialogManager& dialogManager);
// Under "<sid>-<type>"; Retry (and Enter) asks for the elevation again, no Retry button for "No permission".
QCoro::Task<> showElevationError(QUuid sessionId, std::string type, std::string title, std::string text,
                                 common::OverlayDialogManager& dialogManager);

// The on-block text: the event text, one line break for the prompt types ("uac") and two otherwise, the tip.
std::string onBlockText(const std::string& type, const std::string& translatedText, const std::string& translatedTip);

}  // namespace dialog
