#pragma once
// The answers a session window (remote desktop or camera) gives other windows about its tabs: their keys,
// their session ids, a tab's cached session data (handing the session over when asked to close it) and the
// selected tab's window coordinates.
#include <cstdint>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/encodable_value.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace desktop {

class DesktopTabController;

// The session of the tab's page, or null when the tab has no session page.
std::shared_ptr<models::FFI> tabSession(const DesktopTabController& controller, const std::string& key);
// "A,B": the tab keys in tab order.
std::string tabKeyList(const DesktopTabController& controller);
// "A,<session id of A>;B,<session id of B>".
std::string tabSessionIdList(const DesktopTabController& controller);
// text: {"id", "close"}; the tab's cached peer data, or none after logging why. With "close" true the tab
// goes and its core session stays open for the window that takes it over.
engine::EncodableValue cachedSessionData(engine::Engine& window, DesktopTabController& controller,
                                         const std::string& text);
// The window's close button: with one tab, the close-audit step first (false when cancelled); with one tab
// or none the tabs go; with more, after the confirmation when the option asks for it. True: it may close.
QCoro::Task<bool> closeSessionTabs(engine::Engine& window, std::shared_ptr<DesktopTabController> controller);
// A tab's close button: the close-audit step first (cancelled, the tab stays), then the tab closes.
QCoro::Task<> closeTabAfterAudit(engine::Engine& window, std::weak_ptr<DesktopTabController> weak, std::string key);
// The selected tab's RemoteWindowCoords as JSON, or none.
QCoro::Task<engine::EncodableValue> selectedWindowCoords(engine::Engine& window, int64_t windowId,
                                                         std::shared_ptr<DesktopTabController> controller);

}  // namespace desktop
