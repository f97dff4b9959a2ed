/*
 * Answers other windows' questions about a session window's tabs and carries out the closing,
 * selecting and placing that goes with them. sessionWindowCall turns a method name and a text into
 * a call to a helper, and the helpers read the tabs through the window's tab controller. Steps
 * that wait for a dialog or a window run as coroutines under engine::guard of the window, with the
 * controller or session held by shared pointer across the wait. placeForNewTab and
 * showSelectedSession start their work and return before it is done.
 */
#include "desktop/pages/session_window_calls.h"

#include <QDebug>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/session_tab_page.h"
#include "common/shared_state.h"
#include "common/theme.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/window_position.h"
#include "desktop/pages/picture_session_page.h"
#include "desktop/pages/session_page_args.h"
#include "common/widgets/dialog/close_confirm_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/remote_coords.h"
#include "models/state_model.h"
#include "utils/multi_window_manager.h"
#include "utils/window_manager.h"

namespace desktop {

using engine::EncodableValue;

// A dynamic_cast of a null pointer gives null, so a missing widget and a page of another kind both
// end as a null session, which callers must test for.
std::shared_ptr<models::FFI> tabSession(const common::DesktopTabController& controller, const std::string& key) {
  auto* page = dynamic_cast<common::SessionTabPage*>(controller.widget(key));
  return page ? page->ffi() : nullptr;
}

std::string tabKeyList(const common::DesktopTabController& controller) {
  std::string list;
  // The comma goes in front of each key once the list has text: "A" and "B" give "A", then "A,B";
  // no tabs give an empty string.
  for (const common::TabInfo& tab : controller.state.get().tabs) list += (list.empty() ? "" : ",") + tab.key;
  return list;
}

std::string tabSessionIdList(const common::DesktopTabController& controller) {
  std::string list;
  for (const common::TabInfo& tab : controller.state.get().tabs) {
    // A tab without a session gets no entry, so this list can be shorter than tabKeyList. The
    // separator depends on the text so far and not on the index, so a skipped first tab leaves no
    // leading ";".
    if (std::shared_ptr<models::FFI> session = tabSession(controller, tab.key)) {
      list += (list.empty() ? "" : ";") + tab.key + "," + session->sessionId.toString(QUuid::WithoutBraces).toStdString();
    }
  }
  return list;
}

// Malformed text, a missing or non-string id, a non-bool "close" and an unknown tab all throw
// inside the try block, so each ends as one logged line and an empty answer, with no tab closed.
EncodableValue cachedSessionData(engine::Engine& window, common::DesktopTabController& controller, const std::string& text) {
  std::optional<std::string> data;
  std::string id;
  bool close = false;
  try {
    const nlohmann::json args = nlohmann::json::parse(text);
    id = args.at("id").get<std::string>();
    close = args.value("close", false);
    std::shared_ptr<models::FFI> session = tabSession(controller, id);
    if (!session) throw std::runtime_error("no tab for " + id);
    // The text is taken before the tab is closed below, because closing may drop the session it
    // comes from.
    data = session->ffiModel->cachedPeerData.toString();
  } catch (const std::exception& error) {
    qInfo().noquote() << "Failed to get cached session data:" << error.what();
  }
  if (!data) return EncodableValue();
  if (close) {
    // This must be set before closeBy, since the page may be torn down inside that call and would
    // then find the mark too late to keep its session open.
    closeSessionOnDispose(window)[id] = false;
    controller.closeBy(id);
  }
  return *data;
}

QCoro::Task<> closeTabAfterAudit(engine::Engine& window, std::weak_ptr<common::DesktopTabController> weak, std::string key) {
  // The weak pointer is locked once: a controller that is already gone ends the step, and one that
  // is still there is kept alive while the dialog waits.
  auto controller = weak.lock();
  if (!controller) co_return;
  auto alive = engine::guard(window);
  const bool cancelled = co_await alive(dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller));
  if (!cancelled) controller->closeBy(key);
}

QCoro::Task<bool> closeSessionTabs(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller) {
  auto alive = engine::guard(window);
  // The count is taken once, before any wait, and steers both tests. One tab passes the audit and
  // then also the test for fewer than two, so it is cleared; no tabs skip the audit and clear at
  // once; three tabs go straight to the question for all.
  const int64_t count = controller->length();
  if (count == 1) {
    // The key is copied, as the tab state may change while the dialog is open.
    const std::string key = controller->state.get().tabs.front().key;
    const bool cancelled = co_await alive(dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller));
    if (cancelled) co_return false;
  }
  if (count < 2) {
    controller->clear();
    co_return true;
  }
  const bool closed = co_await alive(dialog::closeAllTabsAsked(window, controller));
  co_return closed;
}

QCoro::Task<EncodableValue> selectedWindowCoords(engine::Engine& window, int64_t windowId,
                                                 std::shared_ptr<common::DesktopTabController> controller) {
  auto alive = engine::guard(window);
  // This is a reference into live state, so it is used only before the first wait.
  const common::DesktopTabState& state = controller->state.get();
  // A negative index is ruled out before the cast to an unsigned type. With two tabs, an index of
  // 2 also gives no answer.
  if (state.selected < 0 || static_cast<size_t>(state.selected) >= state.tabs.size()) co_return EncodableValue();
  std::shared_ptr<models::FFI> session = tabSession(*controller, state.tabs[state.selected].key);
  if (!session) co_return EncodableValue();
  const std::optional<QRectF> displays = session->ffiModel->displaysRect();
  if (!displays) co_return EncodableValue();
  const std::optional<QRectF> frame = co_await alive(models::windowFrame(window, windowId));
  if (!frame) co_return EncodableValue();
  // moveLocal runs before the cursor is read, so the coordinates below include whatever it
  // changes. Cursor and canvas are read after the wait for the frame, while the display rectangle
  // is the one from before it.
  session->cursorModel->moveLocal();
  models::RemoteWindowCoords coords;
  coords.windowRect = *frame;
  coords.canvas = models::CanvasCoords::fromCanvasModel(*session->canvasModel);
  coords.cursor = models::CursorCoords::fromCursorModel(*session->cursorModel);
  coords.remoteRect = *displays;
  co_return coords.toJson().dump();
}

void showSelectedSession(engine::Engine& window, int64_t windowId, const common::DesktopTabController& controller,
                         const std::string& key) {
  if (std::shared_ptr<models::FFI> session = tabSession(controller, key)) {
    engine::spawn(models::platformFFI(window).ffiBind().setCurSessionId(session->sessionId));
  }
  engine::spawn(utils::WindowManager(window, windowId).setTitle(common::getWindowNameWithId(window, key, std::nullopt)));
  // A peer with no unread count makes find throw out_of_range; there is then nothing to reset, and
  // the session id and title steps above have already been started.
  try {
    shared_state::UnreadChatCountState.find(window, key).set(0);
  } catch (const std::out_of_range&) {
  }
}

void placeForNewTab(QObject* context, engine::Engine& window, int64_t windowId, consts::WindowType type,
                    const nlohmann::json& args, int before) {
  // The arguments are read here and not in the posted step, because args is a reference that may
  // be gone by then.
  const std::string id = args.value("id", "");
  const std::optional<int> display = optionalOf<int>(args, "display");
  const std::optional<utils::ScreenRect> rect = common::parseParamScreenRect(args);
  engine::Engine* w = &window;
  engine::post(context, [w, windowId, type, id, before, display, rect] {
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // copied into the coroutine's frame, while captures live in the lambda object, which is
    // destroyed at the end of this statement even if the coroutine is still waiting.
    engine::spawn([](engine::Engine* w, int64_t windowId, consts::WindowType type, std::string id, int before,
                     std::optional<int> display, std::optional<utils::ScreenRect> rect) -> QCoro::Task<> {
      auto alive = engine::guard(*w);
      state_model::StateGlobal& state = state_model::stateGlobal(*w);
      // Full screen is left first, so that the frame set next applies to a normal window.
      if (state.fullscreen.get()) state.setFullscreen(false);
      co_await alive(common::setNewConnectWindowFrame(*w, windowId, id, before, type, display, rect));
      co_await alive(common::windowOnTop(*w, windowId));
    }(w, windowId, type, id, before, display, rect));
  });
}

// The method and text are taken by value so that they survive the waits. A missing optional tells
// the caller that the method is not handled here, whereas an empty EncodableValue means it was
// handled and has nothing to return, as after "rebuild".
QCoro::Task<std::optional<EncodableValue>> sessionWindowCall(engine::Engine& window, int64_t windowId,
                                                            std::shared_ptr<common::DesktopTabController> controller,
                                                            std::string method, std::string text, bool cameraWindow) {
  auto alive = engine::guard(window);
  if (method == "onDestroy") {
    // The tabs go at once, without the removal callback, which comes back afterwards.
    auto onRemoved = std::move(controller->onRemoved);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly before
    // clear() can call it.
    controller->onRemoved = nullptr;
    controller->clear();
    controller->onRemoved = std::move(onRemoved);
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window);
  } else if (method == "active_session") {
    const bool found = controller->jumpToByKey(text);
    if (found) co_await alive(common::windowOnTop(window, windowId));
    co_return found;
  } else if (method == "active_display_session") {
    // With exceptions turned off, bad text parses to a discarded value that is not an object, so
    // the answer is false. A missing "display" counts as display 0.
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    const bool found = args.is_object() && controller->jumpToByKeyAndDisplay(args.value("id", ""),
                                                                              args.value("display", 0), cameraWindow);
    if (found) co_await alive(common::windowOnTop(window, windowId));
    co_return found;
  } else if (method == "get_remote_list") {
    co_return tabKeyList(*controller);
  } else if (method == "get_session_id_list") {
    co_return tabSessionIdList(*controller);
  } else if (method == "get_cached_session_data") {
    co_return cachedSessionData(window, *controller, text);
  } else if (method == "remote_window_coords") {
    co_return co_await alive(selectedWindowCoords(window, windowId, controller));
  } else if (method == "set_fullscreen") {
    // A text other than "true" leaves full screen.
    state_model::stateGlobal(window).setFullscreen(text == "true");
  } else {
    co_return std::nullopt;
  }
  co_return EncodableValue();
}

}  // namespace desktop
