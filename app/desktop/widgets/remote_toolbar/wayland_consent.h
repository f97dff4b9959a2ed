#pragma once
// Consent before typing on a Linux peer under Wayland: the dialog that asks for it, the stored answer per
// peer ("allow-wayland-keyboard") and the window's set of connections that need not ask again.
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace toolbar {

using PendingAction = std::function<QCoro::Task<>()>;

bool isWaylandKeyboardPromptSuppressedForConnection(engine::Engine& window, const std::string& sessionId);
void setWaylandKeyboardPromptSuppressedForConnection(engine::Engine& window, const std::string& sessionId);
void clearWaylandKeyboardPromptSuppressedForConnection(engine::Engine& window, const std::string& sessionId);

// A Wayland peer, no stored consent and not suppressed for this connection.
bool shouldShowWaylandKeyboardPrompt(engine::Engine& window, bool storedConsent, const std::string& sessionId,
                                     bool waylandPeer);

// Shows the consent dialog on the session's dialog manager and returns at once; OK runs the action.
void showWaylandKeyboardInputWarningDialog(const std::string& sessionId, std::shared_ptr<models::FFI> ffi,
                                           const std::string& peerId, PendingAction action);

// Opens the page that explains the limitation; answers whether the browser took it.
bool openWaylandKeyboardIssueUrl(engine::Engine& window);

// Runs the action now, or after consent when the peer needs it (the session's keyboard input is off until then).
void runWithWaylandKeyboardConsent(std::shared_ptr<models::FFI> ffi, const std::string& peerId, PendingAction action);

// Forgets the stored consent and this connection's suppression; toasts the outcome of the store.
QCoro::Task<> resetWaylandKeyboardConsent(std::weak_ptr<models::FFI> session, std::string peerId);

}  // namespace toolbar
