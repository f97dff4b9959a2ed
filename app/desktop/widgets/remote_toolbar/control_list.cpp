/*
 * Assembles the Control menu as a list of entries, in the order they are pushed. Connection type,
 * permissions, platform and version are checked while the list is built, so a change in them shows
 * only when the list is made again. Actions lock the session when they run and read changeable
 * details, such as the current display, at that time. The OS password entry and its edit icon are
 * two press targets in one row and share a flag per window that tells a press on the entry that
 * editing is under way.
 */
#include "desktop/widgets/remote_toolbar/control_list.h"

#include <QPushButton>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/shared_state.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/dialog/elevation_dialogs.h"
#include "common/widgets/dialog/peer_account_dialogs.h"
#include "common/widgets/dialog/restart_remote_device_dialog.h"
#include "common/widgets/dialog/switch_sides_dialog.h"
#include "desktop/widgets/remote_toolbar/permissions.h"
#include "desktop/widgets/remote_toolbar/wayland_consent.h"
#include "desktop/pages/remote_tab_menu.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/remote_toolbar/control_actions.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/reactive_item.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"

namespace toolbar {

namespace {

// True from a press on the edit icon until the password dialog calls its done callback, or until
// the OS entry is pressed and clears it.
struct OsPasswordEditFlag {
  bool editing = false;
};

// Gives a reference into the window's global storage, so callers set the flag by assigning to the
// result.
bool& editFlag(engine::Engine& window) { return window.global<OsPasswordEditFlag>().editing; }

// The OS entry's trailing edit icon: a small button with a press of its own.
QWidget* editIcon(engine::Engine& window, std::shared_ptr<models::FFI> ffi) {
  auto button = new QPushButton;
  button->setObjectName("osPasswordEdit");
  // A muted grey of the look, raised until it stands out from the menu.
  common::followLook(window, button, [button](const common::ThemeData& look) {
    const QColor grey = common::mutedOn(look.text(), 0x80, look.dialogBackground, common::kIconContrast);
    button->setIcon(QIcon(remote_toolbar::tintedSvg("assets/edit.svg", QSize(14, 14), grey)));
  });
  button->setIconSize(QSize(14, 14));
  button->setFlat(true);
  button->setFixedSize(20, 20);
  button->setStyleSheet("QPushButton { background: transparent; border: none; }");
  std::weak_ptr<models::FFI> weak = ffi;
  engine::Engine* w = &window;
  QObject::connect(button, &QPushButton::clicked, button, [button, w, weak] {
    // The dialog stands free: every level of the menu closes first.
    material_mod_popup_menu::closeMenuOf(button);
    auto s = weak.lock();
    if (!s) return;
    // Asked at the press, since the icon may have been built before the peer's details changed. A
    // headless peer is given the account dialog, any other the password dialog.
    if (s->ffiModel->pi->isHeadless()) {
      engine::spawn(dialog::showSetOSAccount(s->sessionId, s->dialogManager()));
    } else {
      handleOsPasswordEditIcon(*w, s->sessionId, s->dialogManager());
    }
  });
  return button;
}

// Types the stored OS password on the peer, or asks for one when none is stored.
QCoro::Task<> typeOsPassword(engine::Engine& window, QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  // Both the window and the dialog manager are used after the first wait, so the guard covers
  // both.
  auto alive = engine::guard(window, &dialogManager);
  auto& core = models::platformFFI(window).ffiBind();
  // A missing option and an empty one are treated alike: both lead to the dialog.
  const std::string password = (co_await alive(core.sessionGetOption(sessionId, "os-password"))).value_or("");
  if (!password.empty()) {
    co_await alive(core.sessionInputOsPassword(sessionId, password));
    co_return;
  }
  engine::Engine* w = &window;
  std::function<void()> done = [w] { editFlag(*w) = false; };
  co_await alive(dialog::showSetOSPassword(sessionId, true, dialogManager, std::string(), done));
}

// Makes an entry whose label is the translated key. Entries that need extra text, a trailing
// widget or a live label fill in TTextMenu themselves.
TTextMenu entry(engine::Engine& window, const std::string& key, std::function<void()> action) {
  return TTextMenu{.label = common::translate(window, key), .action = std::move(action)};
}

}  // namespace

void handleOsPasswordAction(engine::Engine& window, QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  // While the password is being edited the press does nothing but clear the flag, so pressing the
  // entry again types the password. This keeps a press on the icon from also typing it.
  if (editFlag(window)) {
    editFlag(window) = false;
    return;
  }
  engine::spawn(typeOsPassword(window, sessionId, dialogManager));
}

void handleOsPasswordEditIcon(engine::Engine& window, QUuid sessionId, common::OverlayDialogManager& dialogManager) {
  // Set before the dialog starts, so an entry press that arrives with the icon press already sees
  // it.
  editFlag(window) = true;
  engine::Engine* w = &window;
  std::function<void()> done = [w] { editFlag(*w) = false; };
  engine::spawn(dialog::showSetOSPassword(sessionId, false, dialogManager, std::nullopt, done));
}

// Returns the entries that apply to this session now. The list can be empty, for example for a
// file transfer whose peer has sent no version and which is neither a default nor a camera
// connection.
std::vector<TTextMenu> toolbarControls(QWidget* context, const std::string& id, std::shared_ptr<models::FFI> ffi) {
  engine::Engine& window = ffi->window();
  engine::Engine* w = &window;
  auto& core = models::platformFFI(window).ffiBind();
  const models::FfiModel& model = *ffi->ffiModel;
  const models::PeerInfo& pi = *model.pi;
  const bool isDefault = ffi->connType == models::ConnType::defaultConn;
  const bool isCamera = ffi->connType == models::ConnType::viewCamera;
  const bool keyboard = model.keyboard();
  const bool viewOnly = model.viewOnly();
  // The session id as plain text, without braces, is the key under which a suppressed keyboard
  // prompt is looked up below.
  const std::string sessionText = ffi->sessionId.toString(QUuid::WithoutBraces).toStdString();
  std::weak_ptr<models::FFI> weak = ffi;
  // Menu widgets can be destroyed before a connection entry runs, so the context is tracked and
  // may arrive as null.
  QPointer<QWidget> ctx = context;
  std::vector<TTextMenu> v;

  // Left out once the portable service runs, even if elevation would still be possible.
  if (isDefault && keyboard && ffi->elevationModel->canElevate && !ffi->elevationModel->portableServiceRunning) {
    v.push_back(entry(window, "Request Elevation", [weak] {
      if (auto s = weak.lock()) engine::spawn(dialog::showRequestElevationDialog(s->sessionId, s->dialogManager()));
    }));
  }
  if (isDefault && keyboard) {
    const bool headless = pi.isHeadless();
    // The label is fixed from the peer's state at build time, while the action asks again whether
    // the peer is headless before it picks the dialog.
    TTextMenu os = entry(window, headless ? "OS Account" : "OS Password", [w, weak] {
      auto s = weak.lock();
      if (!s) return;
      if (s->ffiModel->pi->isHeadless()) {
        engine::spawn(dialog::showSetOSAccount(s->sessionId, s->dialogManager()));
      } else {
        handleOsPasswordAction(*w, s->sessionId, s->dialogManager());
      }
    });
    // Runs when the row asks for its trailing widget; a session that has ended yields no icon.
    os.trailing = [w, weak]() -> QWidget* {
      auto s = weak.lock();
      return s ? editIcon(*w, s) : nullptr;
    };
    v.push_back(std::move(os));
  }
  if (isDefault && pi.platform != "Android" && keyboard) {
    v.push_back(entry(window, "Send clipboard keystrokes", [weak, id] {
      auto s = weak.lock();
      if (!s) return;
      // The typing is wrapped as a pending action and handed to the consent step, not started
      // here. It holds the session weakly, so an answer given after the session has ended types
      // nothing.
      PendingAction typeClipboard = [weak] { return sendClipboardKeystrokes(weak); };
      runWithWaylandKeyboardConsent(s, id, std::move(typeClipboard));
    }));
  }
  // Offered only when there is a choice to reset: either one stored for the peer or a prompt
  // suppressed for this connection alone.
  if (isDefault && pi.platform == "Linux" && pi.isWayland() &&
      (common::mainGetPeerBoolOptionSync(window, id) ||
       isWaylandKeyboardPromptSuppressedForConnection(window, sessionText))) {
    v.push_back(entry(window, "wayland-keyboard-input-reset-choice-tip",
                      [weak, id] { engine::spawn(resetWaylandKeyboardConsent(weak, id)); }));
  }
  if (isDefault) {
    // Turns one set of connection options into an action. The options are captured by value, so
    // each press connects with its own copy and the token added later does not stay in the entry.
    auto open = [ctx, id, weak](common::ConnectOptions options) {
      return [ctx, id, weak, options] { engine::spawn(connectWithToken(ctx, id, weak, options)); };
    };
    v.push_back(entry(window, "Transfer file", open({.isFileTransfer = true})));
    v.push_back(entry(window, "View camera", open({.isViewCamera = true})));
    // The suffix is added after translation, so "Terminal" alone is the key that is looked up.
    v.push_back(TTextMenu{.label = common::translate(window, "Terminal") + " (beta)", .action = open({.isTerminal = true})});
    v.push_back(entry(window, "TCP tunneling", open({.isTcpTunneling = true})));
    if (!core.isDisableAccount()) {
      v.push_back(entry(window, "Note", [weak] { engine::spawn(auditNote(weak)); }));
    }
    // Closes the group of connection entries whether or not Note was added.
    v.push_back(dividerEntry());
  }
  // Linux peers get the entry without further condition; other platforms need the peer to report
  // sasEnabled. The last argument of sendKeys picks the keys: true here, false for Insert Lock
  // below.
  if (isDefault && !viewOnly && keyboard && (pi.platform == "Linux" || pi.sasEnabled)) {
    v.push_back(entry(window, "Insert Ctrl + Alt + Del", [w, weak] {
      if (auto s = weak.lock()) desktop::RemoteMenuEntry::sendKeys(*w, s->sessionId, true);
    }));
  }
  // Needs both the permission and one of the three named platforms, so an Android peer never gets
  // this entry.
  if (isDefault && permissionAllows(model, "restart") &&
      (pi.platform == "Linux" || pi.platform == "Windows" || pi.platform == "Mac OS")) {
    v.push_back(entry(window, "Restart remote device", [weak, id] {
      if (auto s = weak.lock()) {
        engine::spawn(dialog::showRestartRemoteDevice(*s->ffiModel->pi, id, s->sessionId, s->dialogManager()));
      }
    }));
  }
  if (isDefault && !viewOnly && keyboard) {
    v.push_back(entry(window, "Insert Lock", [w, weak] {
      if (auto s = weak.lock()) desktop::RemoteMenuEntry::sendKeys(*w, s->sessionId, false);
    }));
  }
  if (isDefault && keyboard && permissionAllows(model, "block_input") && pi.platform == "Windows") {
    auto& blocked = shared_state::BlockInputState.find(window, id);
    auto labelOf = [w](bool on) { return common::translate(*w, on ? "Unblock user input" : "Block user input"); };
    // This label is the text at build time. The label view below looks the flag up again inside
    // its builder, so the shown text can follow a change while the menu is open.
    TTextMenu block{.label = labelOf(blocked.get())};
    block.labelView = [w, id, labelOf]() -> QWidget* {
      auto view = new remote_toolbar::ReactiveItem([w, id, labelOf] {
        return remote_toolbar::menuText(QString::fromStdString(labelOf(shared_state::BlockInputState.find(*w, id).get())));
      });
      view->setObjectName("blockInputLabel");
      return view;
    };
    block.action = [weak, id] {
      engine::spawn(toggleBlockInput(weak, id));
    };
    v.push_back(std::move(block));
  }
  // The peer must run 1.2.0 or later, and the core must count exactly one session of this
  // connection type to it. A second such session removes the entry.
  if (isDefault && keyboard && pi.platform != "Android" && common::versionCmp(window, pi.version, "1.2.0") >= 0 &&
      core.peerGetSessionsCount(id, models::coreConnTypeIndex(ffi->connType)) == 1) {
    v.push_back(entry(window, "Switch Sides", [weak, id] {
      if (auto s = weak.lock()) engine::spawn(dialog::showConfirmSwitchSidesDialog(s->sessionId, id, s->dialogManager()));
    }));
  }
  // The only entry that does not depend on the connection type; it needs just a peer version that
  // is not empty.
  if (!pi.version.empty()) {
    v.push_back(entry(window, "Refresh", [w, weak] {
      if (auto s = weak.lock()) {
        // Display number and count are read at the press, so a display switched after the menu was
        // built is the one refreshed.
        const models::PeerInfo& info = *s->ffiModel->pi;
        engine::spawn(models::sessionRefreshVideo(*w, s->sessionId, info.currentDisplay, info.displays.size()));
      }
    }));
  }
  // The core answers with text, and only "true" counts; the empty default leaves the entry out.
  if ((isDefault || isCamera) && core.sessionGetCommonSync(ffi->sessionId, "is_screenshot_supported", "") == "true") {
    if (model.screenshotTimer) {
      // While a screenshot is pending the entry has a label and no action, so a second one cannot
      // be requested from this list.
      v.push_back(TTextMenu{.label = common::translate(window, "Taking screenshot") + " ..."});
    } else {
      v.push_back(entry(window, "Take screenshot", [weak] {
        engine::spawn(takeScreenshot(weak));
      }));
    }
  }
  return v;
}

}  // namespace toolbar
