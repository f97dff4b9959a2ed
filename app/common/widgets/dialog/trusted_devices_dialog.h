#pragma once
// The dialog that lists the trusted devices with their days left and deletes some or all of them.
#include <cstdint>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/widgets/dialog/trusted_device.h"
#include "engine/reactive.h"
#include "engine/reactive_view.h"

namespace engine {
class Engine;
}

namespace dialog {

using Hwid = std::vector<uint8_t>;
using TrustedDevices = std::shared_ptr<engine::Observable<std::vector<common::TrustedDevice>>>;
// The selected devices' hardware ids, in the order they were selected.
using TrustedSelection = std::shared_ptr<engine::Observable<std::vector<Hwid>>>;

// Reads the list from the core, then shows the dialog.
QCoro::Task<> manageTrustedDeviceDialog(engine::Engine& window);
// The table at this place of the builder: the select-all box and the headers, then one row per device.
void trustedDevicesTable(engine::ViewBuilder& ui, engine::Engine& window, TrustedDevices devices,
                         TrustedSelection selection);
// Asks, then deletes the selection: all of them at once when every device is selected.
void confrimDeleteTrustedDevicesDialog(engine::Engine& window, TrustedDevices devices, TrustedSelection selection);

}  // namespace dialog
