/*
 * Builds the check items for the display, cursor and keyboard menus from the session's
 * permissions, the peer's platform and version, and the option values in the core. Checked states
 * are read while the list is built, so they are a snapshot. Changes go back through handlers that
 * hold the session weakly and do nothing once it is gone. Most handlers flip a core option and
 * then refresh whatever depends on it, while some write an explicit "Y" or "N". An item whose
 * change is not allowed is still listed, but without a handler.
 */
#include "desktop/widgets/remote_toolbar/toggle_lists.h"

#include "common/common.h"
#include "common/shared_state.h"
#include "common/widgets/toolbar/display_switch.h"
#include "common/widgets/toolbar/permissions.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"

namespace toolbar {

namespace {

bool atLeast(engine::Engine& window, const std::string& version, const char* least) {
  // The named version itself passes: a peer at exactly "1.2.4" is at least "1.2.4".
  return common::versionCmp(window, version, least) >= 0;
}

using models::core;

// A change that flips the session option, then runs after (when given) once the flip is done.
std::function<void(std::optional<bool>)> flip(std::weak_ptr<models::FFI> weak, std::string option,
                                              std::function<QCoro::Task<>(std::shared_ptr<models::FFI>)> after = {}) {
  return [weak, option, after](std::optional<bool> value) {
    // Beyond this test the value is not used: the core's option is flipped from whatever it holds,
    // not set to the value given.
    if (!value) return;
    auto s = weak.lock();
    if (!s) return;
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // parameters into its frame while captures would die with the lambda object.
    auto run = [](std::weak_ptr<models::FFI> weak, std::string option,
                  std::function<QCoro::Task<>(std::shared_ptr<models::FFI>)> after) -> QCoro::Task<> {
      auto alive = models::guardSession(weak);
      const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
      if (!handle) co_return;
      co_await alive(core(*handle->window).sessionToggleOption(handle->id, option));
      if (!after) co_return;
      // Locked again since the session may have closed during the flip; the lock then keeps it
      // alive while the follow-up runs.
      if (auto again = weak.lock()) co_await alive(after(again));
    };
    engine::spawn(run(weak, option, after));
  };
}

TToggleMenu toggleItem(models::FFI& ffi, const std::string& labelKey, const std::string& option, bool enabled,
                       std::function<QCoro::Task<>(std::shared_ptr<models::FFI>)> after = {}) {
  engine::Engine& window = ffi.window();
  TToggleMenu item{.label = common::translate(window, labelKey),
                   .isChecked = core(window).sessionGetToggleOptionSync(ffi.sessionId, option)};
  // Left empty when not enabled, so the item shows its state but has no way to change it.
  if (enabled) item.onToggle = flip(ffi.shared_from_this(), option, std::move(after));
  return item;
}

// Sets the flag from the core's value of the option.
QCoro::Task<> refreshFlag(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>* flag, std::string option) {
  flag->set(core(ffi->window()).sessionGetToggleOptionSync(ffi->sessionId, option));
  co_return;
}

// Stores the chosen value outright, so repeating a choice does no harm, unlike flip().
std::function<void(std::optional<bool>)> yesNo(std::weak_ptr<models::FFI> weak,
                                               QCoro::Task<> (*set)(bridge::KestrioImpl&, QUuid, std::string)) {
  return [weak, set](std::optional<bool> value) {
    if (!value) return;
    if (auto s = weak.lock()) engine::spawn(set(core(s->window()), s->sessionId, *value ? "Y" : "N"));
  };
}

// The string is taken by value and so lives in the coroutine's frame until the core has finished.
QCoro::Task<> setIndividualWindows(bridge::KestrioImpl& core, QUuid sessionId, std::string value) {
  co_await core.sessionSetDisplaysAsIndividualWindows(sessionId, value);
}
QCoro::Task<> setAllMyDisplays(bridge::KestrioImpl& core, QUuid sessionId, std::string value) {
  co_await core.sessionSetUseAllMyDisplaysForTheRemoteSession(sessionId, value);
}

}  // namespace

// Items appear in the order they are pushed, each under its own conditions. The wait for the local
// screens happens midway, so model values needed later are partly read before it and partly after.
QCoro::Task<std::vector<TToggleMenu>> toolbarDisplayToggle(std::string id, std::shared_ptr<models::FFI> ffi) {
  auto alive = engine::guard(ffi->window());
  engine::Engine& window = ffi->window();
  std::weak_ptr<models::FFI> weak = ffi;
  const models::FfiModel& model = *ffi->ffiModel;
  const models::PeerInfo& pi = *model.pi;
  const QUuid sessionId = ffi->sessionId;
  const bool isDefault = ffi->connType == models::ConnType::defaultConn;
  const bool keyboard = model.keyboard();
  const bool viewOnly = model.viewOnly();
  std::vector<TToggleMenu> v;

  // The follow-up makes the quality monitor model look at the option again once it has been
  // flipped.
  v.push_back(toggleItem(*ffi, "Show quality monitor", "show-quality-monitor", true,
                         [](std::shared_ptr<models::FFI> s) {
                           return s->qualityMonitorModel->checkShowQualityMonitor(s->sessionId);
                         }));
  // The option is a negative one: a checked "Mute" means that audio is disabled.
  if (isDefault && permissionAllows(model, "audio")) v.push_back(toggleItem(*ffi, "Mute", "disable-audio", true));
  // Both ends must support file clipboards: the local core is asked directly, the peer through its
  // version and its reported additions.
  if (isDefault && keyboard && permissionAllows(model, "file") && atLeast(window, pi.version, "1.2.4") &&
      core(window).mainHasFileClipboard() && pi.platformAdditions.contains("has_file_clipboard")) {
    v.push_back(toggleItem(*ffi, "Enable file copy and paste", "enable-file-copy-paste", !viewOnly));
  }
  if (isDefault && keyboard && permissionAllows(model, "clipboard")) {
    TToggleMenu item = toggleItem(*ffi, "Disable clipboard", "disable-clipboard", !viewOnly);
    // In view-only mode the clipboard is shown as disabled whatever the option holds, and the item
    // has no handler then.
    if (viewOnly) item.isChecked = true;
    v.push_back(std::move(item));
  }
  if (isDefault && keyboard && pi.platform != "Android") {
    v.push_back(toggleItem(*ffi, "Lock after session end", "lock-after-session-end", !viewOnly));
  }
  const std::string privacy = shared_state::PrivacyModeState.find(window, id).get();
  // An active privacy mode hides this item unless switching displays is allowed in that mode. The
  // user's default option must also be "Y".
  if (pi.isSupportMultiUiSession && (privacy.empty() || allowDisplaySwitchInPrivacyMode(window, pi, privacy)) &&
      pi.displays.size() > 1 && core(window).mainGetUserDefaultOption("show_monitors_toolbar") == "Y") {
    v.push_back(TToggleMenu{.label = common::translate(window, "Show displays as individual windows"),
                            .isChecked = core(window).sessionGetDisplaysAsIndividualWindows(sessionId) == "Y",
                            .onToggle = yesNo(weak, setIndividualWindows)});
  }
  if (pi.isSupportMultiUiSession) {
    // The local screens are asked for just when the peer supports several sessions; with a single
    // screen there is no choice to offer.
    const auto screens = co_await alive(common::getScreenRectList(window));
    if (screens.size() > 1) {
      v.push_back(TToggleMenu{
          .label = common::translate(window, "Use all my displays for the remote session"),
          .isChecked = core(window).sessionGetUseAllMyDisplaysForTheRemoteSession(sessionId) == "Y",
          .onToggle = yesNo(weak, setAllMyDisplays)});
    }
  }
  // Before a codec is known the text is empty and matches neither name, so the item is left out.
  const std::string codec = ffi->qualityMonitorModel->data().codecFormat.value_or("");
  if (atLeast(window, pi.version, "1.2.4") && (codec == "AV1" || codec == "VP9")) {
    // After the flip the core is told to choose its codec again, as the option alone is just a
    // stored value here.
    v.push_back(toggleItem(*ffi, "True color (4:4:4)", "i444", true, [](std::shared_ptr<models::FFI> s) {
      return core(s->window()).sessionChangePreferCodec(s->sessionId);
    }));
  }
  co_return v;
}

// Decides the cursor items together, since following the remote cursor needs it to be shown. The
// "Show remote cursor" item is added first without a handler and gets one later, when the lock is
// known.
QCoro::Task<std::vector<TToggleMenu>> toolbarCursor(std::string id, std::shared_ptr<models::FFI> ffi) {
  auto alive = engine::guard(ffi->window());
  engine::Engine& window = ffi->window();
  std::weak_ptr<models::FFI> weak = ffi;
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  const QUuid sessionId = ffi->sessionId;
  const bool viewOnly = ffi->ffiModel->viewOnly();
  auto& shown = shared_state::ShowRemoteCursorState.find(window, id);
  auto& lock = shared_state::ShowRemoteCursorLockState.find(window, id);
  auto& zoom = shared_state::PeerBoolOption::find(window, id, "zoom-cursor");
  const bool multiUi = core(window).sessionIsMultiUiSession(sessionId);
  // All three conditions must hold for the show and follow items; the zoom item further down has
  // its own test.
  const bool cursorAllowed = pi.platform != "Android" && !ffi->canvasModel->cursorEmbedded() && !pi.isWayland();
  const bool followAllowed = cursorAllowed && atLeast(window, pi.version, "1.2.4") && pi.displays.size() > 1 &&
                             pi.currentDisplay != -1 && !multiUi;
  std::vector<TToggleMenu> v;

  // In both cases the follow item is not offered, so a lock left from before could not be released
  // from this menu.
  if (pi.currentDisplay == -1 || multiUi) lock.set(false);
  // Pointers, because capturing the references by value in the handlers would copy the observables
  // and update the copies.
  engine::Observable<bool>* shownFlag = &shown;
  engine::Observable<bool>* lockFlag = &lock;
  engine::Observable<bool>* zoomFlag = &zoom;
  auto refreshShown = [shownFlag](std::shared_ptr<models::FFI> s) {
    return refreshFlag(std::move(s), shownFlag, "show-remote-cursor");
  };
  // The index is kept instead of a reference, as later push_back calls may move the vector's
  // elements.
  const size_t showAt = v.size();
  if (cursorAllowed) {
    v.push_back(TToggleMenu{.label = common::translate(window, "Show remote cursor"), .isChecked = shown.get()});
  }
  if (followAllowed) {
    const bool follow = core(window).sessionGetToggleOptionSync(sessionId, "follow-remote-cursor");
    const bool shownBefore = core(window).sessionGetToggleOptionSync(sessionId, "show-remote-cursor");
    // While following is on, the lock keeps the show item from being changed.
    lock.set(follow);
    // Following with a hidden cursor is put right during the build: the cursor is switched on,
    // then flag and item are updated. The index is valid because followAllowed includes
    // cursorAllowed.
    if (follow && !shownBefore) {
      co_await alive(core(window).sessionToggleOption(sessionId, "show-remote-cursor"));
      shown.set(core(window).sessionGetToggleOptionSync(sessionId, "show-remote-cursor"));
      v[showAt].isChecked = shown.get();
    }
    // Uses the cursor state from before the build's own switch. If it was hidden, turning
    // following on shows it, and turning following off from this list hides it again; if it was
    // shown, following leaves it alone.
    auto afterFollow = [lockFlag, shownBefore, refreshShown](std::shared_ptr<models::FFI> s) -> QCoro::Task<> {
      auto alive = models::guardSession(s);
      auto& bind = core(s->window());
      lockFlag->set(bind.sessionGetToggleOptionSync(s->sessionId, "follow-remote-cursor"));
      if (shownBefore) co_return;
      co_await alive(bind.sessionToggleOption(s->sessionId, "show-remote-cursor"));
      co_await alive(refreshShown(s));
    };
    v.push_back(TToggleMenu{.label = common::translate(window, "Follow remote cursor"),
                            .isChecked = follow,
                            .onToggle = flip(weak, "follow-remote-cursor", afterFollow)});
    v.push_back(toggleItem(*ffi, "Follow remote window focus", "follow-remote-window", true));
  }
  // Has to come after the lock was set above. In view-only mode, or while following, the item
  // keeps no handler.
  if (cursorAllowed && !viewOnly && !lock.get()) v[showAt].onToggle = flip(weak, "show-remote-cursor", refreshShown);
  // A missing style becomes an empty text and so counts as not "original", which keeps the zoom
  // item.
  const std::string viewStyle = (co_await alive(core(window).sessionGetViewStyle(sessionId))).value_or("");
  if (pi.platform != "Android" && viewStyle != "original") {
    v.push_back(TToggleMenu{.label = common::translate(window, "Zoom cursor"),
                            .isChecked = zoom.get(),
                            .onToggle = flip(weak, "zoom-cursor", [zoomFlag](std::shared_ptr<models::FFI> s) {
                              return refreshFlag(std::move(s), zoomFlag, "zoom-cursor");
                            })});
  }
  co_return v;
}

// Without keyboard permission the list is empty, mouse items included.
std::vector<TToggleMenu> toolbarKeyboardToggles(std::shared_ptr<models::FFI> ffi) {
  engine::Engine& window = ffi->window();
  std::weak_ptr<models::FFI> weak = ffi;
  const models::FfiModel& model = *ffi->ffiModel;
  const models::PeerInfo& pi = *model.pi;
  const bool isDefault = ffi->connType == models::ConnType::defaultConn;
  const bool keyboard = model.keyboard();
  const bool viewOnly = model.viewOnly();
  std::vector<TToggleMenu> v;
  if (!keyboard) return v;

  // Needed just when the two sides differ: this machine runs macOS and the peer does not.
  if (pi.platform != "Mac OS" && common::isMacOS) {
    v.push_back(toggleItem(*ffi, "Swap control-command key", "allow_swap_key", !viewOnly));
  }
  models::InputModel& input = *ffi->inputModel;
  if (isDefault && !viewOnly && input.isRelativeMouseModeSupported()) {
    v.push_back(TToggleMenu{.label = common::translate(window, "Relative mouse mode"),
                            .isChecked = input.isRelativeMouseMode(),
                            .onToggle = [weak](std::optional<bool> value) {
                              auto s = weak.lock();
                              if (!value || !s) return;
                              models::InputModel& input = *s->inputModel;
                              const bool before = input.isRelativeMouseMode();
                              // When the model refuses the change, the old value is written back
                              // so that observers show the mode really in force.
                              if (!input.setRelativeMouseMode(*value)) input.relativeMouseMode->set(before);
                            }});
  }
  // The session's own setting wins, and the user's default fills in when there is none: nothing
  // stored and a default of "Y" gives checked, while a stored "N" gives unchecked whatever the
  // default.
  std::string reverse = core(window).sessionGetReverseMouseWheelSync(ffi->sessionId).value_or("");
  if (reverse.empty()) reverse = core(window).mainGetUserDefaultOption("reverse_mouse_wheel");
  TToggleMenu wheel{.label = common::translate(window, "Reverse mouse wheel"), .isChecked = reverse == "Y"};
  if (!viewOnly) {
    wheel.onToggle = [weak](std::optional<bool> value) {
      auto s = weak.lock();
      if (!value || !s) return;
      // Writes to the session alone; the user's default stays as it is.
      engine::spawn(core(s->window()).sessionSetReverseMouseWheel(s->sessionId, *value ? "Y" : "N"));
    };
  }
  v.push_back(std::move(wheel));
  v.push_back(toggleItem(*ffi, "swap-left-right-mouse", "swap-left-right-mouse", !viewOnly));
  return v;
}

}  // namespace toolbar
