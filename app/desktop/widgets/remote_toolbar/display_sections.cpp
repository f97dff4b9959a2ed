/*
 * Makes the Display menu's sections, most of them from answers that the core gives asynchronously.
 * Such a section returns an empty place at once through whenRead, and showWhenRead fills it when
 * its answer arrives, so the order in the menu does not depend on which read ends first. Answers
 * are also kept in DisplayMenuState for a rebuild of the open menu. A choice that changes what
 * other sections show is handed on first and then asks the state for a rebuild, which reads
 * everything again.
 */
#include "desktop/widgets/remote_toolbar/display_sections.h"

#include <QVBoxLayout>
#include <cmath>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/view_helpers.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "common/widgets/toolbar/choice_lists.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/privacy_lists.h"
#include "desktop/widgets/remote_toolbar/reactive_item.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "desktop/widgets/remote_toolbar/toggle_lists.h"
#include "desktop/widgets/remote_toolbar/virtual_displays.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace remote_toolbar {

namespace {

using Session = std::shared_ptr<models::FFI>;
using toolbar::TextRadios;

using models::core;

QString tr(engine::Engine& window, const std::string& key) {
  return QString::fromStdString(common::translate(window, key));
}

template <typename W>
W* named(W* widget, const std::string& name) {
  widget->setProperty(kEntryProperty, QString::fromStdString(name));
  return widget;
}

QWidget* column(const std::vector<QWidget*>& widgets) {
  auto box = new QWidget;
  auto layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* widget : widgets) layout->addWidget(widget);
  return box;
}

// The content in place of what the place showed, in the same turn.
void replaceContent(QWidget* place, QWidget* content) {
  // takeAt gives up ownership of the item, and deleting a layout item leaves its widget alive, so
  // both are deleted, the widget first while the item can still name it. The delete is immediate,
  // so old and new content are never laid out together.
  while (QLayoutItem* item = place->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (content) addShown(*place->layout(), content);
}

template <typename T>
QCoro::Task<> showWhenRead(QCoro::Task<T> read, QPointer<QWidget> place, QPointer<DisplayMenuState> state,
                           std::string section, std::function<QWidget*(const T&)> build) {
  // The guard is tied to the place, which is used after the await without a check of its own. The
  // state is followed by a separate QPointer and may be gone while the answer is still shown.
  auto alive = engine::guard(place.data());
  try {
    T answer = co_await alive(std::move(read));
    // Kept before it is shown, so a rebuild set off from the new content already finds this
    // answer.
    if (state) state->keepAnswer(section, answer);
    replaceContent(place, build(answer));
  } catch (const std::exception& error) {
    common::logFutureError(error.what());
    // Otherwise the next rebuild would bring back an answer that the latest read could not
    // confirm.
    if (state) state->forgetAnswer(section);
    replaceContent(place, nullptr);
  }
}

// What build makes of the section's answer (nothing for null) once it is read. Until then a new menu shows
// nothing there and a menu built again its last answer; a failed read is logged and leaves it empty.
template <typename T>
MenuSection whenRead(DisplayMenuState& state, std::string section, QCoro::Task<T> read,
                     std::function<QWidget*(const T&)> build) {
  // The section name is the key of the kept answer, so two sections must not share one. A kept
  // answer of another type than T is treated as none, because the pointer form of any_cast gives
  // null. build can run twice for one place, first with the last answer and then with the new one,
  // so it must not use up what it captures.
  QWidget* place = column({});
  if (const T* last = state.keptAnswer<T>(section)) replaceContent(place, build(*last));
  engine::spawn(showWhenRead(std::move(read), QPointer<QWidget>(place), QPointer<DisplayMenuState>(&state),
                             std::move(section), std::move(build)));
  return {place};
}

// Each radio closes the menu unless keepOpen says otherwise for its value.
std::vector<QWidget*> radioButtons(const Session& ffi, const TextRadios& radios, const std::string& prefix,
                                   std::function<bool(const std::string& value)> keepOpen = {}) {
  std::vector<QWidget*> buttons;
  for (const auto& radio : radios) {
    const bool closes = !keepOpen || !keepOpen(radio.value);
    std::function<void(std::string)> choose;
    // A radio without onSelect passes on an empty function. Wrapping it regardless would give a
    // function that looks callable and throws std::bad_function_call when pressed.
    if (radio.onSelect) choose = [select = radio.onSelect](std::string value) { select(value); };
    auto button = rdoMenuButton<std::string>(ffi, menuText(QString::fromStdString(radio.label)), radio.value,
                                             radio.selectedValue, choose, closes);
    buttons.push_back(named(button, prefix + radio.value));
  }
  return buttons;
}

QWidget* submenu(const Session& ffi, const QString& title, const std::string& name,
                 std::function<std::vector<QWidget*>()> children) {
  return named(new SubmenuButton(ffi, menuText(title), std::move(children)), name);
}

std::vector<QWidget*> checkButtons(const Session& ffi, const std::vector<toolbar::TToggleMenu>& toggles,
                                   const std::string& prefix) {
  std::vector<QWidget*> buttons;
  for (const auto& toggle : toggles) buttons.push_back(toggleEntryWidget(ffi, toggle, prefix));
  return buttons;
}

// What the scroll section needs, read together so that it is built once from a full set. The
// thickness of 100 stands when the core has none stored.
struct ScrollFacts {
  std::string viewStyle;
  std::string scrollStyle;
  double thickness = 100;
};

QCoro::Task<ScrollFacts> readScrollFacts(Session ffi) {
  auto alive = models::guardSession(ffi);
  bridge::KestrioImpl& bind = core(ffi->window());
  ScrollFacts facts;
  // A missing style becomes an empty string, which scrollStyleItems treats like any style other
  // than "original" and "custom": the section stays empty.
  facts.viewStyle = (co_await alive(bind.sessionGetViewStyle(ffi->sessionId))).value_or("");
  facts.scrollStyle = (co_await alive(bind.sessionGetScrollStyle(ffi->sessionId))).value_or("");
  if (auto thickness = co_await alive(bind.sessionGetEdgeScrollEdgeThickness(ffi->sessionId))) facts.thickness = *thickness;
  co_return facts;
}

// The order matters: the core stores the style, then the canvas takes it up, and only then is the
// menu rebuilt, since the rebuild reads the style back from the core. The session is held weakly
// and locked again after the first await, so a pending write does not keep a closed session alive.
QCoro::Task<> changeScrollStyle(std::weak_ptr<models::FFI> weak, QPointer<DisplayMenuState> state, std::string value) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  co_await alive(core(*handle->window).sessionSetScrollStyle(handle->id, value));
  if (auto again = weak.lock()) co_await alive(again->canvasModel->updateScrollStyle());
  if (state) state->rebuild();
}

// Follows the same order as changeScrollStyle, but hands the canvas the number itself, so the view
// needs no further read.
QCoro::Task<> storeEdgeThickness(std::weak_ptr<models::FFI> weak, QPointer<DisplayMenuState> state, int thickness) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  co_await alive(core(*handle->window).sessionSetEdgeScrollEdgeThickness(handle->id, thickness));
  if (auto again = weak.lock()) again->canvasModel->updateEdgeScrollEdgeThickness(thickness);
  if (state) state->rebuild();
}

QWidget* scrollStyleItems(DisplayMenuState& state, const ScrollFacts& facts) {
  if (facts.viewStyle != "original" && facts.viewStyle != "custom") return nullptr;
  const Session& ffi = state.context().ffi;
  engine::Engine& window = state.context().window;
  std::weak_ptr<models::FFI> weak = ffi;
  QPointer<DisplayMenuState> guarded = &state;
  auto choose = [weak, guarded](std::optional<std::string> value) {
    if (value) engine::spawn(changeScrollStyle(weak, guarded, *value));
  };
  TextRadios radios;
  for (const auto& [label, value] : {std::pair{"ScrollAuto", "scrollauto"}, {"Scrollbar", "scrollbar"},
                                     {"ScrollEdge", "scrolledge"}}) {
    radios.push_back({.label = common::translate(window, label), .value = value, .selectedValue = facts.scrollStyle,
                      .onSelect = choose});
  }
  const bool underEdge = facts.scrollStyle == "scrolledge";
  // The menu stays open whenever the choice touches "scrolledge", because the thickness row then
  // appears or goes. From "scrollauto", pressing "scrolledge" keeps it open and pressing
  // "scrollbar" closes it; from "scrolledge", each of the three keeps it open.
  auto keepOpen = [underEdge](const std::string& value) { return value == "scrolledge" || underEdge; };
  // Points into the session's canvas model; the builder below captures ffi as well, so the session
  // lives as long as the pointer is in use.
  const engine::Observable<bool>* overflow = &ffi->canvasModel->imageOverflow;
  auto items = new ReactiveItem([ffi, radios, keepOpen, overflow] {
    const bool enabled = overflow->get();
    TextRadios shown = radios;
    if (!enabled) {
      // While the image does not overflow, the radios still show the current style but have no
      // action. Only the copy is changed, so the actions are there again when the builder next
      // runs with an overflow.
      for (auto& radio : shown) radio.onSelect = nullptr;
    }
    return column(radioButtons(ffi, shown, "scroll:", keepOpen));
  });
  // Built for every scroll style and hidden unless "scrolledge" is current. A new value goes
  // through changeEdgeThickness, which ends in a rebuild.
  auto thickness = new setting_widgets::EdgeThicknessControl(facts.thickness, [guarded](double value) {
    if (guarded) changeEdgeThickness(*guarded, value);
  });
  // Inset as the entries' texts are.
  auto thicknessRow = column({thickness});
  thicknessRow->layout()->setContentsMargins(12, 0, 12, 0);
  thicknessRow->setVisible(underEdge);
  return column({items, thicknessRow, menuDivider()});
}

QWidget* codecSubmenu(const Session& ffi, const TextRadios& codecs) {
  if (codecs.empty()) return nullptr;
  return submenu(ffi, tr(ffi->window(), "Codec"), "codec",
                 [ffi, codecs] { return radioButtons(ffi, codecs, "codec:"); });
}

}  // namespace

QWidget* emptyBox() {
  auto box = new QWidget;
  box->setFixedSize(0, 0);
  return box;
}

MenuSection viewStyleSection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  QPointer<DisplayMenuState> guarded = &state;
  auto build = [ffi, guarded](const TextRadios& styles) -> QWidget* {
    // The current style is taken from the first radio. An empty list or a missing selection gives
    // an empty string, which counts as not "custom".
    const std::string current = styles.empty() ? "" : styles.front().selectedValue.value_or("");
    TextRadios shown = styles;
    for (auto& style : shown) {
      // "custom" from another style keeps the menu open and shows the custom-scale controls.
      if (style.value != "custom" || current == "custom" || !style.onSelect) continue;
      // The capture copies the old action before the assignment replaces it. That action runs
      // first and the rebuild is queued after it, so that the sections depending on the style, the
      // zoom row and the scroll styles among them, are built anew.
      style.onSelect = [select = style.onSelect, guarded](std::optional<std::string> value) {
        select(value);
        if (guarded) guarded->rebuild();
      };
    }
    // With "original" current, pressing "custom" keeps the menu open and pressing another style
    // closes it. With "custom" current, every style closes it, "custom" included.
    auto keepOpen = [current](const std::string& value) { return value == "custom" && current != "custom"; };
    std::vector<QWidget*> widgets = radioButtons(ffi, shown, "view:", keepOpen);
    // Under "custom" the zoom row comes next and brings its own divider, so one here would split
    // the radios from it.
    if (current != "custom") widgets.push_back(menuDivider());
    return column(widgets);
  };
  return whenRead<TextRadios>(state, "view", toolbar::toolbarViewStyle(ffi), std::move(build));
}

MenuSection scrollStyleSection(DisplayMenuState& state) {
  QPointer<DisplayMenuState> guarded = &state;
  return whenRead<ScrollFacts>(state, "scroll", readScrollFacts(state.context().ffi),
                               [guarded](const ScrollFacts& facts) -> QWidget* {
                                 // The builder runs after the read, when the button and its state
                                 // may already be gone; the section then stays empty.
                                 return guarded ? scrollStyleItems(*guarded, facts) : nullptr;
                               });
}

void changeEdgeThickness(DisplayMenuState& state, std::optional<double> thickness) {
  if (!thickness) return;
  // The control works in fractions while the core and the view take whole numbers: 99.6 is stored
  // as 100. A null thickness has already returned without a write or a rebuild.
  engine::spawn(storeEdgeThickness(state.context().ffi, &state, static_cast<int>(std::lround(*thickness))));
}

MenuSection imageQualitySection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  return whenRead<TextRadios>(state, "imageQuality", toolbar::toolbarImageQuality(state.context().id, ffi),
                              [ffi](const TextRadios& qualities) -> QWidget* {
                                return submenu(ffi, tr(ffi->window(), "Image Quality"), "imageQuality",
                                               [ffi, qualities] { return radioButtons(ffi, qualities, "quality:"); });
                              });
}

MenuSection codecSection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  return whenRead<TextRadios>(state, "codec", toolbar::toolbarCodec(ffi),
                              [ffi](const TextRadios& codecs) { return codecSubmenu(ffi, codecs); });
}

MenuSection virtualDisplaySection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  // Decided from the session without a core read, so the submenu is there at once and needs no
  // kept answer. The id is copied because the children are built later.
  if (!toolbar::showVirtualDisplayMenu(*ffi)) return {};
  const std::string id = state.context().id;
  return {submenu(ffi, tr(ffi->window(), "Virtual display"), "virtualDisplay",
                  [ffi, id] { return toolbar::getVirtualDisplayMenuChildren(ffi, id); })};
}

MenuSection cursorSection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  return whenRead<std::vector<toolbar::TToggleMenu>>(
      state, "cursor", toolbar::toolbarCursor(state.context().id, ffi),
      [ffi](const std::vector<toolbar::TToggleMenu>& toggles) -> QWidget* {
        if (toggles.empty()) return nullptr;
        // The divider is part of the answer's content, so a peer without cursor switches leaves no
        // stray line.
        std::vector<QWidget*> widgets{menuDivider()};
        for (QWidget* button : checkButtons(ffi, toggles, "cursor:")) widgets.push_back(button);
        return column(widgets);
      });
}

MenuSection displayToggleSection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  return whenRead<std::vector<toolbar::TToggleMenu>>(
      state, "display", toolbar::toolbarDisplayToggle(state.context().id, ffi),
      [ffi](const std::vector<toolbar::TToggleMenu>& toggles) -> QWidget* {
        // No divider here: displayMenuChildren adds one before this section, whether or not there
        // are switches.
        return toggles.empty() ? nullptr : column(checkButtons(ffi, toggles, "display:"));
      });
}

MenuSection privacyModeSection(DisplayMenuState& state) {
  const Session& ffi = state.context().ffi;
  engine::Engine& window = state.context().window;
  const std::string privacy = shared_state::PrivacyModeState.find(window, state.context().id).get();
  const bool on = !privacy.empty();
  // A mode that is already on passes both tests by itself, so it stays within reach after the
  // feature or the keyboard permission is gone. When it is off, both are needed: with the feature
  // but without the keyboard, the section is empty.
  if (!(ffi->ffiModel->pi->features.privacyMode || on) || !(ffi->ffiModel->keyboard() || on)) return {};
  const std::vector<toolbar::TToggleMenu> items = toolbar::toolbarPrivacyMode(privacy, ffi);
  if (items.empty()) return {};
  // A single item stands directly among the display switches, without a divider. It has the same
  // "privacy:" prefix as in the submenu, so its entry name does not depend on how many items there
  // are.
  if (items.size() == 1) return {toggleEntryWidget(ffi, items.front(), "privacy:")};
  return {menuDivider(), submenu(ffi, tr(window, "Privacy mode"), "privacyMode",
                                 [ffi, items] { return checkButtons(ffi, items, "privacy:"); })};
}

}  // namespace remote_toolbar
