/*
 * Shows the trusted devices in a table with check boxes and deletes the chosen ones after a
 * confirmation. The device list and the selection are two shared observables: the table's handlers
 * write the selection, and a deletion first goes to the core and then updates both. The handlers
 * hold the shared pointers and not references into the lists, so each click works on the current
 * contents. Selected devices are identified by their hardware ids.
 */
#include "common/widgets/dialog/trusted_devices_dialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <algorithm>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/widgets/dialog/common_confirm_dialog.h"
#include "common/widgets/dialog/window_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

// Check box, platform, ID, user name; the days remaining take what their header needs.
constexpr int kColumnWidths[] = {32, 90, 100, 110, 0};

// Comparing sizes is enough because the selection takes its ids from the device list and a row's
// handler never adds an id twice. An empty selection does not count as all, so the select-all box
// stays unchecked for an empty list.
bool allSelected(const std::vector<common::TrustedDevice>& devices, const std::vector<Hwid>& selection) {
  return !selection.empty() && selection.size() == devices.size();
}

void cell(engine::ViewBuilder& ui, const engine::Key& key, const QString& text, int column, bool header) {
  auto label = ui.add<QLabel>(key);
  label->setText(text);
  // A width of 0 in the table means that the label keeps its natural width.
  if (kColumnWidths[column] > 0) label->setFixedWidth(kColumnWidths[column]);
  label->setStyleSheet(header ? "font-weight: bold;" : "");
}

QCheckBox* checkBox(engine::ViewBuilder& ui, const engine::Key& key, bool checked, std::function<void(bool)> onClicked) {
  auto box = ui.add<QCheckBox>(key);
  box->setFixedWidth(kColumnWidths[0]);
  box->setChecked(checked);
  // Reconnected at each build so the handler sees the current lists.
  QObject::disconnect(box, &QCheckBox::clicked, nullptr, nullptr);
  // The clicked signal comes from the user and not from setChecked, so setting the state during a
  // build does not run the handler and change the selection.
  QObject::connect(box, &QCheckBox::clicked, box, std::move(onClicked));
  return box;
}

// The dot after each byte keeps ids apart that would otherwise read the same: {1, 23} gives
// "device:1.23." and {12, 3} gives "device:12.3.".
std::string hwidKey(const Hwid& hwid) {
  std::string key = "device:";
  for (uint8_t byte : hwid) key += std::to_string(byte) + ".";
  return key;
}

QCoro::Task<> deleteSelection(engine::Engine* window, TrustedDevices devices, TrustedSelection selection) {
  // A copy, so clicks made while the core works do not change what is being deleted.
  const std::vector<Hwid> chosen = selection->get();
  if (chosen.empty()) co_return;
  auto& core = models::platformFFI(*window).ffiBind();
  if (allSelected(devices->get(), chosen)) {
    co_await core.mainClearTrustedDevices();
    // The list on screen is changed only after the core call has finished; if that call throws,
    // both observables stay as they were.
    devices->set({});
  } else {
    const std::string json = common::hwidsJson(chosen);
    co_await core.mainRemoveTrustedDevices(json);
    std::vector<common::TrustedDevice> kept;
    // Filters the list as it is after the await, dropping the ids that were sent to the core. With
    // devices A, B and C and the selection {B}, A and C remain in their order.
    for (const auto& device : devices->get()) {
      if (std::find(chosen.begin(), chosen.end(), device.hwid) == chosen.end()) kept.push_back(device);
    }
    devices->set(std::move(kept));
  }
  // Clears the ids of deleted devices, which would otherwise upset the size comparison in
  // allSelected.
  selection->set({});
}

}  // namespace

void trustedDevicesTable(engine::ViewBuilder& ui, engine::Engine& window, TrustedDevices devices,
                         TrustedSelection selection) {
  // These references serve only the current build, since a later set replaces the contents behind
  // them.
  const std::vector<common::TrustedDevice>& list = devices->get();
  const std::vector<Hwid>& chosen = selection->get();
  auto tr = [&window](const char* key) { return QString::fromStdString(common::translate(window, key)); };
  ui.column("trustedDevices", [&] {
    ui.row("header", [&] {
      checkBox(ui, "selectAll", allSelected(list, chosen), [devices, selection](bool checked) {
        std::vector<Hwid> all;
        if (checked) {
          // Takes the ids in list order; unchecking the box leaves the new selection empty.
          for (const auto& device : devices->get()) all.push_back(device.hwid);
        }
        selection->set(std::move(all));
      })->setObjectName("selectAll");
      cell(ui, "platform", tr("Platform"), 1, true);
      cell(ui, "id", tr("ID"), 2, true);
      cell(ui, "name", tr("Username"), 3, true);
      cell(ui, "days", tr("Days remaining"), 4, true);
      ui.stretch("end");
    });
    // Read once, so all rows count their remaining days from the same moment.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& device : list) {
      const bool selected = std::find(chosen.begin(), chosen.end(), device.hwid) != chosen.end();
      ui.row(hwidKey(device.hwid), [&] {
        checkBox(ui, "check", selected, [selection, hwid = device.hwid](bool checked) {
          std::vector<Hwid> next = selection->get();
          // Removing the id first serves both cases: unchecking ends here, and checking appends
          // the id once even if it was already present.
          next.erase(std::remove(next.begin(), next.end(), hwid), next.end());
          if (checked) next.push_back(hwid);
          selection->set(std::move(next));
        });
        cell(ui, "platform", QString::fromStdString(device.platform), 1, false);
        cell(ui, "id", QString::fromStdString(device.id), 2, false);
        cell(ui, "name", QString::fromStdString(device.name), 3, false);
        cell(ui, "days", QString::fromStdString(device.daysRemaining(now)), 4, false);
        ui.stretch("end");
      })->setObjectName("trustedDevice");
    }
  });
}

void confrimDeleteTrustedDevicesDialog(engine::Engine& window, TrustedDevices devices, TrustedSelection selection) {
  engine::Engine* w = &window;
  // The handler keeps its own hold on both observables, so the deletion does not depend on the
  // table still being there.
  CommonConfirmDialog(common::windowDialogManager(window), common::translate(window, "Confirm Delete") + "?",
                      [w, devices, selection] { engine::spawn(deleteSelection(w, devices, selection)); });
}

QCoro::Task<> manageTrustedDeviceDialog(engine::Engine& window) {
  auto alive = engine::guard(window);
  // The list is read once, before the dialog exists; after that only deletions made here change
  // it.
  std::vector<common::TrustedDevice> read = co_await alive(common::TrustedDevice::get(window));
  auto devices = std::make_shared<engine::Observable<std::vector<common::TrustedDevice>>>(std::move(read));
  auto selection = std::make_shared<engine::Observable<std::vector<Hwid>>>();
  showWindowDialog(window, [devices, selection](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto close = [scope] { scope.close(); };
    auto remove = [w, devices, selection] { confrimDeleteTrustedDevicesDialog(*w, devices, selection); };
    const bool any = !selection->get().empty();
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText(scope.qtr("Manage trusted devices")); },
         .content = [&](engine::ViewBuilder& ui) { trustedDevicesTable(ui, *w, devices, selection); },
         .actions =
             [&](engine::ViewBuilder& ui) {
               // With nothing selected the button gets an empty function instead of the delete
               // handler.
               common::dialogButton(ui, *w, "Delete", any ? std::function<void()>(remove) : std::function<void()>());
               common::dialogButton(ui, *w, "Close", close, {.isOutline = true});
             },
         .onCancel = close});
  });
}

}  // namespace dialog
