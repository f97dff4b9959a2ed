/*
 * Builds the right-click menu of a remote tab from small entry factories, some of them open to
 * other session windows. The tab's page, permissions and peer info are read once to choose the
 * entries, while the click handlers hold copies or weak references and look up changing state when
 * they run. Work that has to wait, such as moving or closing a tab, is spawned as a coroutine that
 * calls cancel at its end. That callback closes the menu and does not undo the action.
 */
#include "desktop/pages/remote_tab_menu.h"

#include <QLabel>

#include "common/common.h"
#include "common/connection_text.h"
#include "common/dialog_manager.h"
#include "common/shared_state.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/dialog/restart_remote_device_dialog.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "utils/inter_window.h"

namespace desktop {

namespace {

using popup_menu::MenuEntryBase;

using SessionMenuEntry::text;

// Absent from the map counts as granted.
bool granted(const models::PermissionMap& permissions, const std::string& name) {
  auto it = permissions.find(name);
  return it == permissions.end() || it->second;
}

std::shared_ptr<MenuEntryBase> keyEntry(engine::Engine& window, const char* text, QUuid sessionId,
                                        std::function<void()> dismiss, bool ctrlAltDel) {
  engine::Engine* w = &window;
  // The qualified name is needed because the parameter text hides the function of that name. The
  // handler holds the session id by value, so an open menu does not keep the session alive.
  auto entry = SessionMenuEntry::text(common::qtr(window, text), [w, sessionId, dismiss, ctrlAltDel] {
    RemoteMenuEntry::sendKeys(*w, sessionId, ctrlAltDel);
    if (dismiss) dismiss();
  });
  entry->dismissOnClicked = true;
  return entry;
}

// The text is taken by value so that it lives in the coroutine frame while the call is pending.
// The content of the answer is not used; its arrival is what lets cancel run.
QCoro::Task<> moveTab(engine::Engine* window, std::string text, std::function<void()> cancel) {
  auto alive = engine::guard(*window);
  engine::EncodableValue answer = co_await alive(utils::invokeWindow(*window, 0, "move_tab_to_new_window", text));
  (void)answer;
  cancel();
}

// The strong reference taken here keeps the controller alive while the audit dialog is open. If
// the controller is already gone, there is no tab to close and the coroutine ends at once.
QCoro::Task<> closeTab(std::string key, std::weak_ptr<common::DesktopTabController> weak, std::function<void()> cancel) {
  auto controller = weak.lock();
  if (!controller) co_return;
  const bool cancelled = co_await dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller);
  // cancelled concerns the dialog and cancel concerns the menu: a cancelled dialog keeps the tab,
  // but the menu is closed in both cases.
  if (!cancelled) controller->closeBy(key);
  cancel();
}

}  // namespace

namespace SessionMenuEntry {

std::shared_ptr<popup_menu::MenuEntryButton> text(const QString& text, std::function<void()> proc) {
  return std::make_shared<popup_menu::MenuEntryButton>(
      [text](const popup_menu::TextStyle& style) {
        auto label = new QLabel(text);
        // Without this QLabel would guess the format, and a caption that looks like markup would
        // be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(style.css());
        return label;
      },
      std::move(proc));
}

std::shared_ptr<MenuEntryBase> toolbarSwitch(engine::Engine& window, std::shared_ptr<ToolbarState> toolbar,
                                             QUuid sessionId, std::function<void()> cancel) {
  // The caption is fixed when the menu is built, while the click flips the state as it is then.
  // With a null toolbar the entry reads "Hide Toolbar" and a click only calls cancel.
  const bool hidden = toolbar && toolbar->hide.get();
  return text(common::qtr(window, hidden ? "Show Toolbar" : "Hide Toolbar"), [toolbar, sessionId, cancel] {
    if (toolbar) toolbar->switchHide(sessionId);
    cancel();
  });
}

std::shared_ptr<MenuEntryBase> moveTab(engine::Engine& window, int64_t windowId, const std::string& key,
                                       QUuid sessionId, const std::string& windowKind, std::function<void()> cancel) {
  engine::Engine* w = &window;
  // For window 3 and key "peer1" this gives "3,peer1,<uuid>,RemoteDesktop", with the session id
  // written without its braces.
  const std::string message = std::to_string(windowId) + "," + key + "," +
                              sessionId.toString(QUuid::WithoutBraces).toStdString() + "," + windowKind;
  // The desktop:: prefix picks the coroutine above; the bare name would find this factory instead.
  return text(common::qtr(window, "Move tab to new window"),
              [w, message, cancel] { engine::spawn(desktop::moveTab(w, message, cancel)); });
}

std::shared_ptr<MenuEntryBase> copyFingerprint(engine::Engine& window, const std::string& key) {
  engine::Engine* w = &window;
  auto copy = text(common::qtr(window, "Copy Fingerprint"), [w, key] {
    std::string fingerprint;
    // Looked up on the click, so a fingerprint that arrives while the menu is open is still
    // copied. An unregistered key passes on an empty string.
    if (shared_state::FingerprintState.isRegistered(*w, key)) {
      fingerprint = shared_state::FingerprintState.find(*w, key).get();
    }
    common::onCopyFingerprint(*w, fingerprint);
  });
  copy->dismissOnClicked = true;
  return copy;
}

std::shared_ptr<MenuEntryBase> close(engine::Engine& window, const std::string& key,
                                     std::weak_ptr<common::DesktopTabController> controller, std::function<void()> cancel) {
  return text(common::qtr(window, "Close"),
              [key, controller, cancel] { engine::spawn(closeTab(key, controller, cancel)); });
}

}  // namespace SessionMenuEntry

namespace RemoteMenuEntry {

void sendKeys(engine::Engine& window, QUuid sessionId, bool ctrlAltDel) {
  auto& bind = models::platformFFI(window).ffiBind();
  engine::spawn(ctrlAltDel ? bind.sessionCtrlAltDel(sessionId) : bind.sessionLockScreen(sessionId));
}

std::shared_ptr<MenuEntryBase> insertLock(engine::Engine& window, QUuid sessionId, std::function<void()> dismiss) {
  return keyEntry(window, "Insert Lock", sessionId, std::move(dismiss), false);
}

std::shared_ptr<MenuEntryBase> insertCtrlAltDel(engine::Engine& window, QUuid sessionId,
                                                std::function<void()> dismiss) {
  return keyEntry(window, "Insert Ctrl + Alt + Del", sessionId, std::move(dismiss), true);
}

}  // namespace RemoteMenuEntry

QWidget* remoteTabMenu(ConnectionTabPage& tabs, const std::string& key, std::function<void()> cancel) {
  RemotePage* page = tabs.page(key);
  if (!page || !page->ffi()) return nullptr;
  engine::Engine& window = tabs.engine();
  std::shared_ptr<models::FFI> ffi = page->ffi();
  // These two references point into the session model and are good only while the local ffi holds
  // it, so no click handler may capture them.
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  const models::PermissionMap& permissions = *ffi->ffiModel->_permissions;
  const QUuid sessionId = ffi->sessionId;
  std::shared_ptr<ToolbarState> toolbar = page->toolbarState();
  std::weak_ptr<models::FFI> weakSession = ffi;

  popup_menu::MenuEntries entries;
  entries.push_back(SessionMenuEntry::toolbarSwitch(window, toolbar, sessionId, cancel));
  if (tabs.tabController()->length() > 1) {
    entries.push_back(SessionMenuEntry::moveTab(window, tabs.windowId(), key, sessionId, "RemoteDesktop", cancel));
  }
  const bool restartPlatform = pi.platform == "Linux" || pi.platform == "Windows" || pi.platform == "Mac OS";
  // Both conditions must hold, and the platform names are compared exactly. A permission map
  // without "restart" still lets the entry in, because granted() treats a missing name as allowed.
  if (granted(permissions, "restart") && restartPlatform) {
    auto restart = text(common::qtr(window, "Restart remote device"), [weakSession, key] {
      // The session may have ended while the menu was open, in which case the click asks nothing.
      // Otherwise the peer info is read afresh from the live session.
      if (auto session = weakSession.lock()) {
        engine::spawn(dialog::showRestartRemoteDevice(*session->ffiModel->pi, key, session->sessionId,
                                                      session->dialogManager()));
      }
    });
    restart->dismissOnClicked = true;
    entries.push_back(restart);
  }
  if (granted(permissions, "keyboard") && !ffi->ffiModel->_viewOnly) {
    entries.push_back(RemoteMenuEntry::insertLock(window, sessionId, cancel));
    // Nested on purpose: view-only mode or a refused keyboard permission removes both key entries.
    // A Windows peer with sasEnabled false gets "Insert Lock" but not this one.
    if (pi.platform == "Linux" || pi.sasEnabled) {
      entries.push_back(RemoteMenuEntry::insertCtrlAltDel(window, sessionId, cancel));
    }
  }
  entries.push_back(std::make_shared<popup_menu::MenuEntryDivider>());
  entries.push_back(SessionMenuEntry::copyFingerprint(window, key));
  entries.push_back(SessionMenuEntry::close(window, key, tabs.tabController(), cancel));

  auto body = new material_mod_popup_menu::MenuBody(popup_menu::buildItems(entries, &tabs), cancel);
  body->setObjectName("remoteTabMenu");
  return body;
}

}  // namespace desktop
