#pragma once
// The dialog of the ID, relay and API servers and the key, with the import and export of their text form.
#include <functional>

#include <qcoro/qcorotask.h>

#include "common/server_config.h"

namespace engine {
class Engine;
}
namespace common {
class OverlayDialogManager;
}

namespace dialog {

// Reads the options and opens the dialog for them; returns once it is shown.
QCoro::Task<> showServerSettings(common::OverlayDialogManager& manager, std::function<void()> onSaved);
void showServerSettingsWithValue(const common::ServerConfig& config, common::OverlayDialogManager& manager,
                                 std::function<void()> onSaved);

}  // namespace dialog

namespace common {

// Reads the clipboard's server configuration text into the fields and stores valid values; toasts the outcome.
QCoro::Task<> importConfig(engine::Engine& window, ServerFields fields, std::shared_ptr<ServerErrors> errors);

}  // namespace common
