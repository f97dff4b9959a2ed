#pragma once
// The choice among the user sessions of a Windows peer.
#include <QUuid>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace common {
class OverlayDialogManager;
}

namespace dialog {

// The sids and names of the JSON list of {"sid", "name"}, in order; none for a text that is no JSON list.
std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> windowsSessions(const std::string& json);

// Shows nothing (and logs) for an empty or undecodable list; otherwise a drop-down of the names and "Connect",
// which sends the chosen sid. Enter and Escape do nothing.
QCoro::Task<> showWindowsSessionsDialog(std::string title, std::string text,
                                        common::OverlayDialogManager& dialogManager, QUuid sessionId,
                                        std::string windowsSessionsJson);

}  // namespace dialog
