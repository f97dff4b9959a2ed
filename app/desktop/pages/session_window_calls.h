#pragma once
// The answers a session window (remote desktop or camera) gives other windows about its tabs: their keys,
// their session ids, a tab's cached session data (handing the session over when asked to close it), the
// selected tab's window coordinates; and what such a window does alike on a selection and a further tab.
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "consts/consts.h"

#include "engine/encodable_value.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

// The session of the tab's page, or null when the tab has no session page.
std::shared_ptr<models::FFI> tabSession(const common::DesktopTabController& controller, const std::string& key);
// "A,B": the tab keys in tab order.
std::string tabKeyList(const common::DesktopTabController& controller);
// "A,<session id of A>;B,<session id of B>".
std::string tabSessionIdList(const common::DesktopTabController& controller);
// text: {"id", "close"}; the tab's cached peer data, or none after logging why. With "close" true the tab
// goes and its core session stays open for the window that takes it over.
engine::EncodableValue cachedSessionData(engine::Engine& window, common::DesktopTabController& controller,
                                         const std::string& text);
// The window's close button: with one tab, the close-audit step first (false when cancelled); with one tab
// or none the tabs go; with more, after the confirmation when the option asks for it. True: it may close.
QCoro::Task<bool> closeSessionTabs(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller);
// A tab's close button: the close-audit step first (cancelled, the tab stays), then the tab closes.
QCoro::Task<> closeTabAfterAudit(engine::Engine& window, std::weak_ptr<common::DesktopTabController> weak, std::string key);
// The selected tab's RemoteWindowCoords as JSON, or none.
QCoro::Task<engine::EncodableValue> selectedWindowCoords(engine::Engine& window, int64_t windowId,
                                                         std::shared_ptr<common::DesktopTabController> controller);

// A selected tab: the core is told its session, the window's title names its peer, its unread chat count is reset.
void showSelectedSession(engine::Engine& window, int64_t windowId, const common::DesktopTabController& controller,
                         const std::string& key);
// After a zero delay (context still there): out of full screen, the window's frame for a further tab of the peer
// in args ("display", "screen_rect"; before: the tabs there were), then the window on top.
void placeForNewTab(QObject* context, engine::Engine& window, int64_t windowId, consts::WindowType type,
                    const nlohmann::json& args, int before);
// The calls the remote and the camera windows answer alike ("onDestroy", "rebuild", "active_session",
// "active_display_session" with displays of camera pages or not, the tab and session lists, the cached session
// data, "remote_window_coords", "set_fullscreen"); none for another method.
QCoro::Task<std::optional<engine::EncodableValue>> sessionWindowCall(engine::Engine& window, int64_t windowId,
                                                                    std::shared_ptr<common::DesktopTabController> controller,
                                                                    std::string method, std::string text,
                                                                    bool cameraWindow);

}  // namespace desktop
