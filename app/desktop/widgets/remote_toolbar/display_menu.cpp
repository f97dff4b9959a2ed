/*
 * Builds the Display menu's children in their fixed order and keeps the state that outlives each
 * build. Every opening or rebuild goes through displayMenuChildren, which finds the button's
 * state, starts the build and then gathers the sections. A rebuild is posted to the event loop and
 * marked by rebuilding_, which lets the sections show their kept answers while they read again.
 * The full-screen exit and the window fitting share one ScreenAdjustor, made when first asked for.
 */
#include "desktop/widgets/remote_toolbar/display_menu.h"

#include "common/view_helpers.h"
#include "desktop/widgets/remote_toolbar/custom_scale_menu_controls.h"
#include "desktop/widgets/remote_toolbar/display_sections.h"
#include "desktop/widgets/remote_toolbar/fade_switcher.h"
#include "desktop/widgets/remote_toolbar/logged_task.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/resolutions_menu.h"
#include "desktop/widgets/remote_toolbar/screen_adjustor.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace remote_toolbar {

namespace {

// Section 1: "Adjust Window" and a divider, or nothing.
MenuSection adjustWindowSection(DisplayMenuState& state) { return {state.screenAdjustor()->adjustWindow()}; }

// Inside section 2: the custom-scale controls while the view style is "custom", else an empty box.
QWidget* customControlsIfCustomSelected(DisplayMenuState& state) {
  const std::shared_ptr<models::FFI>& ffi = state.context().ffi;
  std::weak_ptr<models::FFI> weak = ffi;
  // Runs once the style has been read, so it holds the session weakly and gives no widget if the
  // session has gone by then.
  std::function<QWidget*(const std::string&)> controls = [weak](const std::string& style) -> QWidget* {
    auto session = weak.lock();
    if (style != "custom" || !session) return nullptr;
    return new custom_scale_base::CustomScaleMenuControls(session);
  };
  return common::futureBuilder<std::string>(models::platformFFI(ffi->window()).ffiBind().sessionGetViewStyle(ffi->sessionId),
                                            std::move(controls));
}

// Section 6 (default sessions): the Resolution submenu.
MenuSection resolutionSection(DisplayMenuState& state) {
  const MenuSlotContext& context = state.context();
  QWidget* menu = resolutionsMenu(context.id, context.ffi, state.screenAdjustor());
  // A null menu must become an empty section, since the menu's list is taken to hold real widgets.
  return menu ? MenuSection{menu} : MenuSection{};
}

}  // namespace

// The button is the QObject parent and deletes this state with itself, which keeps button_ valid.
// context_ is a reference too, so the caller's context must outlive the state.
DisplayMenuState::DisplayMenuState(IconSubmenuButton& button, const MenuSlotContext& context)
    : QObject(&button), button_(button), context_(context) {
  setObjectName("displayMenuState");
}

// The context counts only when the state is made; later calls return the existing state with its
// first context. The search uses dynamic_cast because qobject_cast needs the Q_OBJECT macro, which
// the class does not have.
DisplayMenuState& DisplayMenuState::of(IconSubmenuButton& button, const MenuSlotContext& context) {
  for (QObject* child : static_cast<QObject&>(button).children()) {
    if (auto state = dynamic_cast<DisplayMenuState*>(child)) return *state;
  }
  return *new DisplayMenuState(button, context);
}

const std::shared_ptr<ScreenAdjustor>& DisplayMenuState::screenAdjustor() {
  if (!screenAdjustor_) {
    // Copied so that the callback stays usable if a shared ScreenAdjustor outlives this state.
    std::function<void(bool)> setFullscreen = context_.setFullscreen;
    screenAdjustor_ = std::make_shared<ScreenAdjustor>(context_.ffi, [setFullscreen] {
      if (setFullscreen) setFullscreen(false);
    });
  }
  return screenAdjustor_;
}

void DisplayMenuState::rebuild() {
  // Later: the entry that asked may be inside the menu that goes. A closed menu is built at its next opening.
  QPointer<IconSubmenuButton> button = &button_;
  QPointer<DisplayMenuState> self = this;
  engine::post(&button_, [button, self] {
    if (!button || !self || !button->menuOpen()) return;
    // The flag is up only during setState, so the children have to be built inside that call for
    // startBuild and keptAnswer to see it.
    self->rebuilding_ = true;
    button->setState();
    self->rebuilding_ = false;
  });
}

std::vector<QWidget*> displayMenuChildren(const MenuSlotContext& context, IconSubmenuButton& button) {
  DisplayMenuState& state = DisplayMenuState::of(button, context);
  // Comes before the sections are made. On a new opening it drops the old answers, so a rebuild
  // that overtakes a section's first read finds nothing rather than an answer from an earlier
  // opening.
  state.startBuild();
  // Not awaited: the children are returned without waiting for the screen to be read.
  engine::spawn(logFailure(state.screenAdjustor()->updateScreen(), "read the screen"));
  const bool isDefault = context.ffi->connType == models::ConnType::defaultConn;
  std::vector<QWidget*> children;
  auto add = [&children](MenuSection section) { children.insert(children.end(), section.begin(), section.end()); };
  add(adjustWindowSection(state));
  add(viewStyleSection(state));
  children.push_back(new FadeSwitcher(customControlsIfCustomSelected(state)));
  add(scrollStyleSection(state));
  add(imageQualitySection(state));
  add(codecSection(state));
  if (isDefault) {
    add(resolutionSection(state));
    add(virtualDisplaySection(state));
    add(cursorSection(state));
  }
  children.push_back(menuDivider());
  add(displayToggleSection(state));
  if (isDefault) {
    add(privacyModeSection(state));
    if (context.pluginItem) children.push_back(context.pluginItem());
  }
  return children;
}

}  // namespace remote_toolbar
