/*
 * Lets the user pick one of the peer's Windows sessions and sends the pick to the core.
 * windowsSessions decodes the list into two parallel vectors, sids and names, which fill the
 * drop-down. The chosen sid lives in a shared string that the drop-down writes and "Connect"
 * reads.
 */
#include "common/widgets/dialog/windows_sessions_dialog.h"

#include <QDebug>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

// Gives an empty text when the entry is no object, the key is absent or its value is no string, so
// a sid written as a number comes out empty.
std::string textField(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) return {};
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> windowsSessions(const std::string& json) {
  // With exceptions off, a broken text parses to a discarded value, which is no array and so ends
  // in nullopt below.
  const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::pair<std::vector<std::string>, std::vector<std::string>> sessions;
  for (const nlohmann::json& entry : list) {
    // Each entry adds to both vectors, even when a field is missing, so that an index means the
    // same session in both: [{"sid":"1","name":"A"},{"sid":"2"}] gives {"1","2"} and {"A",""}.
    sessions.first.push_back(textField(entry, "sid"));
    sessions.second.push_back(textField(entry, "name"));
  }
  return sessions;
}

QCoro::Task<> showWindowsSessionsDialog(std::string title, std::string text,
                                        common::OverlayDialogManager& dialogManager, QUuid sessionId,
                                        std::string windowsSessionsJson) {
  auto alive = engine::guard(&dialogManager);
  auto decoded = windowsSessions(windowsSessionsJson);
  if (!decoded) {
    qWarning().noquote() << "Failed to decode the Windows sessions:" << QString::fromStdString(windowsSessionsJson);
    co_return;
  }
  // Has to come before sids->front() below, which is undefined for an empty vector.
  if (decoded->first.empty()) {
    qInfo().noquote() << "No Windows sessions to choose from";
    co_return;
  }
  auto sids = std::make_shared<std::vector<std::string>>(std::move(decoded->first));
  auto names = std::make_shared<std::vector<std::string>>(std::move(decoded->second));
  // Starts with the first sid, the same one the drop-down starts with, so "Connect" without a
  // choice sends what is shown.
  auto selected = std::make_shared<std::string>(sids->front());
  // Comes after the checks, so a list that cannot be shown leaves the open dialogs alone.
  dialogManager.dismissAll();
  // Captures by copy: the builder gets its own title and text and shares the vectors and the
  // selection with this coroutine.
  common::OverlayDialogManager::Builder<bool> builder = [=](const common::DialogScope<bool>& scope) {
    engine::Engine* w = &scope.window();
    auto connect = [scope, w, sessionId, selected] {
      // The send is started and not awaited; the dialog closes without its result.
      engine::spawn(models::platformFFI(*w).ffiBind().sessionSendSelectedSessionId(sessionId, *selected));
      scope.close(true);
    };
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               ui.column("body", [&] {
                 ui.make("message", [&] { return common::msgboxContent(*w, "", title, text); });
                 ui.add<QWidget>("gap")->setFixedHeight(12);
                 ui.make("sessions", [&] {
                     return new setting_widgets::ComboBox(*w, *sids, *names, sids->front(),
                                                          [selected](const std::string& sid) { *selected = sid; }, true);
                   })->setObjectName("sessions");
               });
             },
         .actions = [&](engine::ViewBuilder& ui) { common::dialogButton(ui, *w, "Connect", connect); }});
  };
  // Unlike showWindowDialog this waits, so the returned task ends only after the dialog has
  // closed.
  co_await alive(dialogManager.show<bool>(std::move(builder)));
}

}  // namespace dialog
