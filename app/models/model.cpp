/*
 * Gives a session access to its dialogs and its screen, and gives code that holds only a weak
 * pointer a way to the session's window. The dialog manager and the view are made on first request
 * and then kept. Login and two-factor codes go to the window's core binding as spawned tasks, so
 * their callers get no result back.
 */
#include "models/model.h"

#include <QDebug>

#include "common/dialog_manager.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/session_view.h"

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

}  // namespace

std::string connTypeText(ConnType type) {
  switch (type) {
    case ConnType::defaultConn: return "ConnType.defaultConn";
    case ConnType::fileTransfer: return "ConnType.fileTransfer";
    case ConnType::portForward: return "ConnType.portForward";
    case ConnType::rdp: return "ConnType.rdp";
    case ConnType::viewCamera: return "ConnType.viewCamera";
    case ConnType::terminal: return "ConnType.terminal";
  }
  return "";
}

// The numbers part from the enum's own order at the end: a plain cast would give viewCamera 4 and
// terminal 5, while the core takes 5 and 4.
int32_t coreConnTypeIndex(ConnType type) {
  switch (type) {
    case ConnType::defaultConn: return 0;
    case ConnType::fileTransfer: return 1;
    case ConnType::portForward: return 2;
    case ConnType::rdp: return 3;
    case ConnType::terminal: return 4;
    case ConnType::viewCamera: return 5;
  }
  return 0;
}

engine::LifetimeGuard guardSession(const std::weak_ptr<FFI>& session) {
  const std::shared_ptr<FFI> held = session.lock();
  // A session that is already gone starts from an empty guard; watching its expired pointer below
  // still ties the guard to it.
  engine::LifetimeGuard made = held ? held->windowGuard() : engine::LifetimeGuard{};
  made.watch(session);
  return made;
}

std::optional<SessionHandle> sessionHandle(const std::weak_ptr<FFI>& session) {
  const std::shared_ptr<FFI> held = session.lock();
  if (!held) return std::nullopt;
  return SessionHandle{&held->window(), held->sessionId};
}

common::OverlayDialogManager& FFI::dialogManager() {
  // The registry tells the window's own session from the others by pointer identity, so that one
  // shares the window's manager and never fills dialogManager_.
  if (window_.registry().find<FFI>().get() == this) return common::windowDialogManager(window_);
  if (!dialogManager_) dialogManager_ = std::make_unique<common::OverlayDialogManager>(window_);
  return *dialogManager_;
}

SessionView& FFI::view() {
  if (!view_) view_ = unshownSessionView();
  return *view_;
}

void FFI::setView(std::unique_ptr<SessionView> view) { view_ = std::move(view); }

void FFI::login(const std::string& osUsername, const std::string& osPassword, const QUuid& session,
                const std::string& password, bool remember) {
  engine::spawn(platformFFI(window_).ffiBind().sessionLogin(session, osUsername, osPassword, password, remember));
}

void FFI::send2FA(const QUuid& session, const std::string& code, bool trustThisDevice) {
  engine::spawn(platformFFI(window_).ffiBind().sessionSend2Fa(session, code, trustThisDevice));
}

QCoro::Task<bool> FFI::invokeMethod(std::string, nlohmann::json) { co_return false; }

}  // namespace models
