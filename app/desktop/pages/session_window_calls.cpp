#include "desktop/pages/session_window_calls.h"

#include <QDebug>

#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "desktop/pages/remote_page.h"
#include "desktop/widgets/close_confirm_dialog.h"
#include "desktop/pages/session_tab_page.h"
#include "desktop/widgets/tabbar_widget.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/remote_coords.h"

namespace desktop {

using engine::EncodableValue;

std::shared_ptr<models::FFI> tabSession(const DesktopTabController& controller, const std::string& key) {
  auto* page = dynamic_cast<SessionTabPage*>(controller.widget(key));
  return page ? page->ffi() : nullptr;
}

std::string tabKeyList(const DesktopTabController& controller) {
  std::string list;
  for (const TabInfo& tab : controller.state.get().tabs) list += (list.empty() ? "" : ",") + tab.key;
  return list;
}

std::string tabSessionIdList(const DesktopTabController& controller) {
  std::string list;
  for (const TabInfo& tab : controller.state.get().tabs) {
    if (std::shared_ptr<models::FFI> session = tabSession(controller, tab.key)) {
      list += (list.empty() ? "" : ";") + tab.key + "," + session->sessionId.toString(QUuid::WithoutBraces).toStdString();
    }
  }
  return list;
}

EncodableValue cachedSessionData(engine::Engine& window, DesktopTabController& controller, const std::string& text) {
  std::optional<std::string> data;
  std::string id;
  bool close = false;
  try {
    const nlohmann::json args = nlohmann::json::parse(text);
    id = args.at("id").get<std::string>();
    close = args.value("close", false);
    std::shared_ptr<models::FFI> session = tabSession(controller, id);
    if (!session) throw std::runtime_error("no tab for " + id);
    data = session->ffiModel->cachedPeerData.toString();
  } catch (const std::exception& error) {
    qInfo().noquote() << "Failed to get cached session data:" << error.what();
  }
  if (!data) return EncodableValue();
  if (close) {
    closeSessionOnDispose(window)[id] = false;
    controller.closeBy(id);
  }
  return *data;
}

QCoro::Task<> closeTabAfterAudit(engine::Engine& window, std::weak_ptr<DesktopTabController> weak, std::string key) {
  auto controller = weak.lock();
  if (!controller) co_return;
  auto alive = engine::guard(window);
  const bool cancelled = co_await alive(dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller));
  if (!cancelled) controller->closeBy(key);
}

QCoro::Task<bool> closeSessionTabs(engine::Engine& window, std::shared_ptr<DesktopTabController> controller) {
  auto alive = engine::guard(window);
  const int64_t count = controller->length();
  if (count == 1) {
    const std::string key = controller->state.get().tabs.front().key;
    const bool cancelled = co_await alive(dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller));
    if (cancelled) co_return false;
  }
  if (count < 2) {
    controller->clear();
    co_return true;
  }
  const bool closed = co_await alive(tabbar_widget::closeAllTabsAsked(window, controller));
  co_return closed;
}

QCoro::Task<EncodableValue> selectedWindowCoords(engine::Engine& window, int64_t windowId,
                                                 std::shared_ptr<DesktopTabController> controller) {
  auto alive = engine::guard(window);
  const DesktopTabState& state = controller->state.get();
  if (state.selected < 0 || static_cast<size_t>(state.selected) >= state.tabs.size()) co_return EncodableValue();
  std::shared_ptr<models::FFI> session = tabSession(*controller, state.tabs[state.selected].key);
  if (!session) co_return EncodableValue();
  const std::optional<QRectF> displays = session->ffiModel->displaysRect();
  if (!displays) co_return EncodableValue();
  const std::optional<QRectF> frame = co_await alive(models::windowFrame(window, windowId));
  if (!frame) co_return EncodableValue();
  session->cursorModel->moveLocal();
  models::RemoteWindowCoords coords;
  coords.windowRect = *frame;
  coords.canvas = models::CanvasCoords::fromCanvasModel(*session->canvasModel);
  coords.cursor = models::CursorCoords::fromCursorModel(*session->cursorModel);
  coords.remoteRect = *displays;
  co_return coords.toJson().dump();
}

}  // namespace desktop
