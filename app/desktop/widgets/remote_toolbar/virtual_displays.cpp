/*
 * Builds the entries of a menu that plugs virtual displays of the peer in and out.
 * getVirtualDisplayMenuChildren checks the peer and picks one of two builders: one makes a
 * checkbox per display, the other a row with minus, count and plus. A press goes through
 * toggleDisplay, which starts the session call and then runs the caller's afterChange. The list or
 * count of displays is read once per call, while privacy mode is read again on each rebuild of an
 * item, so fresh display states need a fresh call.
 */
#include "desktop/widgets/remote_toolbar/virtual_displays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "common/common.h"
#include "common/shared_state.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/reactive_item.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace toolbar {

namespace {

// With this many displays the plus button has no action.
constexpr int kAmyuniMost = 4;

// Sends the change for the index (-1: all; 0: the Amyuni driver's next one), then runs afterChange.
std::function<void()> toggleDisplay(std::weak_ptr<models::FFI> weak, int index, bool on, std::function<void()> afterChange) {
  // The closure holds the session weakly, so a menu that is still open does not keep it alive.
  // Once the session is gone a press sends nothing and skips afterChange too.
  return [weak, index, on, afterChange] {
    auto s = weak.lock();
    if (!s) return;
    engine::spawn(models::platformFFI(s->window()).ffiBind().sessionToggleVirtualDisplay(s->sessionId, index, on));
    // The call above is started, not awaited: afterChange can run before the peer has acted and
    // learns nothing of a failure.
    if (afterChange) afterChange();
  };
}

// Rebuilt whenever privacy mode turns on or off: build is told whether it is on.
QWidget* followingPrivacy(engine::Engine& window, const std::string& id, std::function<QWidget*(bool privacy)> build) {
  // An empty string means privacy mode is off, any other text that it is on. The value is read
  // inside the builder, so each rebuild sees the current one. The item keeps a plain pointer, so
  // the state has to outlive it.
  const engine::Observable<std::string>* state = &shared_state::PrivacyModeState.find(window, id);
  return new remote_toolbar::ReactiveItem([state, build] { return build(!state->get().empty()); });
}

// Tags the widget with its entry name and hands the same widget back, so a new item can be wrapped
// in place.
QWidget* named(QWidget* widget, const std::string& name) {
  widget->setProperty(remote_toolbar::kEntryProperty, QString::fromStdString(name));
  return widget;
}

// Both builders end their menu with this entry. The predicate is asked on each rebuild; where it
// answers false the button gets an empty function instead of press, which leaves it without an
// action.
QWidget* plugOutAll(engine::Engine& window, const std::string& id, const std::shared_ptr<models::FFI>& ffi,
                    std::function<bool(bool privacy)> enabled, std::function<void()> afterChange) {
  std::function<void()> press = toggleDisplay(ffi, -1, false, afterChange);
  const QString label = QString::fromStdString(common::translate(window, "Plug out all"));
  return followingPrivacy(window, id, [ffi, press, enabled, label](bool privacy) {
    return named(new remote_toolbar::MenuButton(ffi, remote_toolbar::menuText(label),
                                                enabled(privacy) ? press : std::function<void()>()),
                 "virtual:plugOutAll");
  });
}

// One checkbox per display number, then a divider and the entry for all. The ticks come from the
// list read here, so a rebuild caused by privacy mode shows the same ticks again.
std::vector<QWidget*> ownDriverChildren(engine::Engine& window, const std::string& id,
                                        const std::shared_ptr<models::FFI>& ffi, std::function<void()> afterChange) {
  const std::vector<int> plugged = ffi->ffiModel->pi->KestrioVirtualDisplays();
  std::vector<QWidget*> children;
  for (int n = 1; n <= 4; ++n) {
    const bool on = std::find(plugged.begin(), plugged.end(), n) != plugged.end();
    const QString label = QString::fromStdString(common::translate(window, "Virtual display") + " " + std::to_string(n));
    std::weak_ptr<models::FFI> weak = ffi;
    // The new checkbox value picks the direction: ticking display 3 sends index 3 with true,
    // clearing it sends 3 with false. A change without a value sends nothing.
    std::function<void(std::optional<bool>)> change = [weak, n, afterChange](std::optional<bool> value) {
      if (value) toggleDisplay(weak, n, *value, afterChange)();
    };
    children.push_back(followingPrivacy(window, id, [ffi, label, on, change, n](bool privacy) {
      return named(new remote_toolbar::CkbMenuButton(ffi, remote_toolbar::menuText(label), on,
                                                     privacy ? std::function<void(std::optional<bool>)>() : change),
                   "virtual:" + std::to_string(n));
    }));
  }
  children.push_back(remote_toolbar::menuDivider());
  children.push_back(plugOutAll(window, id, ffi, [](bool privacy) { return !privacy; }, afterChange));
  return children;
}

// The button is enabled exactly when it is given an action, so callers disable it by passing an
// empty function.
QToolButton* stepButton(engine::Engine& window, common::MaterialIcon icon, const char* name,
                        std::function<void()> press) {
  QToolButton* button = remote_toolbar::menuStepButton(window, icon);
  button->setObjectName(name);
  button->setEnabled(static_cast<bool>(press));
  if (press) QObject::connect(button, &QToolButton::clicked, button, press);
  return button;
}

// This driver is addressed by count, not by number: both steps send index 0 and differ only in the
// on flag.
std::vector<QWidget*> amyuniChildren(engine::Engine& window, const std::string& id,
                                     const std::shared_ptr<models::FFI>& ffi, std::function<void()> afterChange) {
  const int count = ffi->ffiModel->pi->amyuniVirtualDisplayCount();
  std::weak_ptr<models::FFI> weak = ffi;
  std::function<void()> remove = toggleDisplay(weak, 0, false, afterChange);
  std::function<void()> add = toggleDisplay(weak, 0, true, afterChange);
  std::vector<QWidget*> children;
  children.push_back(followingPrivacy(window, id, [w = &window, count, remove, add](bool privacy) {
    auto row = new QWidget;
    row->setObjectName("amyuniRow");
    auto layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    // Outside privacy mode, count 0 leaves only plus enabled, count 2 enables both buttons and
    // count 4 leaves only minus. In privacy mode both are disabled.
    layout->addWidget(stepButton(*w, common::MaterialIcon::remove, "amyuniRemove",
                                 !privacy && count > 0 ? remove : std::function<void()>()));
    auto shown = new QLabel(QString::number(count));
    shown->setObjectName("amyuniCount");
    shown->setAlignment(Qt::AlignCenter);
    layout->addWidget(shown, 1);
    layout->addWidget(stepButton(*w, common::MaterialIcon::add, "amyuniAdd",
                                 !privacy && count != kAmyuniMost ? add : std::function<void()>()));
    return row;
  }));
  children.push_back(remote_toolbar::menuDivider());
  // Unlike the numbered menu, this one also disables the entry when the count is 0, as there is
  // nothing to unplug.
  children.push_back(plugOutAll(window, id, ffi, [count](bool privacy) { return !privacy && count > 0; }, afterChange));
  return children;
}

}  // namespace

bool showVirtualDisplayMenu(const models::FFI& ffi) {
  const models::PeerInfo& pi = *ffi.ffiModel->pi;
  return pi.platform == "Windows" && pi.isInstalled() && (pi.isKestrioIdd() || pi.isAmyuniIdd());
}

// An empty result means there is no submenu to show. The widgets are created without a parent, so
// the caller has to place them in one. The numbered driver is tested first and wins if a peer
// reports both.
std::vector<QWidget*> getVirtualDisplayMenuChildren(std::shared_ptr<models::FFI> ffi, const std::string& id,
                                                    std::function<void()> afterChange) {
  if (!showVirtualDisplayMenu(*ffi)) return {};
  engine::Engine& window = ffi->window();
  if (ffi->ffiModel->pi->isKestrioIdd()) return ownDriverChildren(window, id, ffi, std::move(afterChange));
  if (ffi->ffiModel->pi->isAmyuniIdd()) return amyuniChildren(window, id, ffi, std::move(afterChange));
  return {};
}

}  // namespace toolbar
