/*
 * Builds the privacy-mode check items from the peer's list of implementations and carries their
 * toggles to the core. A missing list gives one item that flips the plain session option, a list
 * of one gives an item that toggles that key, and a longer list gives an item per key. The
 * callbacks hold the session weakly and pass the display check before they send anything.
 */
#include "desktop/widgets/remote_toolbar/privacy_lists.h"

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/toolbar/display_switch.h"
#include "common/widgets/toolbar/permissions.h"
#include "desktop/pages/remote_page.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace toolbar {

namespace {

constexpr const char* kDefaultImpl = "privacy_mode_impl_mag";

using models::core;

void stampToggle(engine::Engine& window) { desktop::privacyModeToggledAt(window) = engine::clockNow(); }

// What the single item does once the display check allowed it: (session id, the item's option name).
using DefaultAction = std::function<void(QUuid sessionId, const std::string& option)>;

// The item gets no onToggle in a view-only session, nor when the permission is denied while no
// mode is on. With a mode on it keeps the callback despite a denied permission, so that the mode
// can still be ended.
TToggleMenu defaultMenu(models::FFI& ffi, const std::string& state, const std::string& implKey, DefaultAction action) {
  engine::Engine& window = ffi.window();
  const models::FfiModel& model = *ffi.ffiModel;
  TToggleMenu item{.label = common::translate(window, "Privacy mode"), .isChecked = !state.empty()};
  if (!model.viewOnly() && (permissionAllows(model, "privacy_mode") || !state.empty())) {
    std::weak_ptr<models::FFI> weak = ffi.shared_from_this();
    item.onToggle = [weak, implKey, action](std::optional<bool> on) {
      auto s = weak.lock();
      if (!s || !checkDisplayAllowedForPrivacyMode(*s, implKey, on)) return;
      action(s->sessionId, "privacy-mode");
    };
  }
  return item;
}

// The pairs [implementation key, label key] the peer offers; none when it sends no list.
std::optional<std::vector<std::pair<std::string, std::string>>> supportedImpls(const models::PeerInfo& pi) {
  // Nullopt stands for a missing key or a value that is no array, an empty vector for an array
  // without a usable pair. The caller tells them apart: the first gives the default item, the
  // second no item.
  auto it = pi.platformAdditions.find("supported_privacy_mode_impl");
  if (it == pi.platformAdditions.end() || !it->is_array()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> impls;
  for (const nlohmann::json& pair : *it) {
    if (pair.is_array() && pair.size() >= 2 && pair[0].is_string() && pair[1].is_string()) {
      impls.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  return impls;
}

}  // namespace

bool checkDisplayAllowedForPrivacyMode(models::FFI& ffi, const std::string& implKey, std::optional<bool> on) {
  // Leaving privacy mode is not held back by the shown display: false and null pass here.
  if (on != true) return true;
  engine::Engine& window = ffi.window();
  const models::PeerInfo& pi = *ffi.ffiModel->pi;
  if (allowDisplaySwitchInPrivacyMode(window, pi, implKey)) return true;
  if (pi.currentDisplay == 0 && !core(window).sessionIsMultiUiSession(ffi.sessionId)) return true;
  common::msgBox(window, ffi.sessionId, "custom-nook-nocancel-hasclose", "info", "Please switch to Display 1 first", "",
                 ffi.dialogManager());
  return false;
}

std::vector<TToggleMenu> toolbarPrivacyMode(const std::string& state, std::shared_ptr<models::FFI> ffi) {
  engine::Engine* window = &ffi->window();
  const models::FfiModel& model = *ffi->ffiModel;
  const bool permitted = permissionAllows(model, "privacy_mode");
  if (!permitted && state.empty()) return {};
  const auto impls = supportedImpls(*model.pi);
  if (!impls) {
    return {defaultMenu(*ffi, state, kDefaultImpl, [window](QUuid sessionId, const std::string& option) {
      engine::spawn(core(*window).sessionToggleOption(sessionId, option));
      stampToggle(*window);
    })};
  }
  if (impls->empty()) return {};
  if (impls->size() == 1) {
    const std::string key = impls->front().first;
    // The direction comes from the state this list was built with, since the action is not given
    // the checkbox value.
    const bool turnOn = state.empty();
    return {defaultMenu(*ffi, state, key, [window, key, turnOn](QUuid sessionId, const std::string&) {
      engine::spawn(core(*window).sessionTogglePrivacyMode(sessionId, key, turnOn));
      stampToggle(*window);
    })};
  }
  std::weak_ptr<models::FFI> weak = ffi;
  std::vector<TToggleMenu> items;
  for (const auto& [key, labelKey] : *impls) {
    // Without the permission the implementation in use stays listed alone. With keys a and b
    // offered and a in use, a remains as a checked item that can be switched off, and the callback
    // refuses to switch it on.
    if (!permitted && state != key) continue;
    TToggleMenu item{.label = common::translate(*window, labelKey), .isChecked = state == key};
    if (!model.viewOnly() && (permitted || state == key)) {
      item.onToggle = [weak, window, key, permitted](std::optional<bool> on) {
        auto s = weak.lock();
        if (!s || !on) return;
        if (*on && !permitted) return;
        if (!checkDisplayAllowedForPrivacyMode(*s, key, on)) return;
        stampToggle(*window);
        engine::spawn(core(*window).sessionTogglePrivacyMode(s->sessionId, key, *on));
      };
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace toolbar
