/*
 * Builds the entries of the keyboard menu from top to bottom: keyboard modes, local keyboard type,
 * input sources, view mode and cursor, toggles, trackpad speed and the Android keys. The widgets
 * are made from the state at opening; only the mode radios arrive later, once the current mode has
 * been read. Choices that need the core run as coroutines that hold the session weakly and lock it
 * again after a wait, because it can close in between. In a view-only session the entries for
 * mode, keyboard type, source and trackpad speed get an empty handler.
 */
#include <QDebug>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/tuning_dialogs.h"
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/menu_slots.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "desktop/widgets/remote_toolbar/toggle_lists.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace remote_toolbar {

namespace {

using Session = std::shared_ptr<models::FFI>;

struct InputModeMenu {
  const char* key;
  const char* label;
};
// The order here is the order in the menu; the keys are what the core is asked about and given.
constexpr InputModeMenu kInputModes[] = {
    {"legacy", "Legacy mode"}, {"map", "Map mode"}, {"translate", "Translate mode"}};

using models::core;

QString tr(engine::Engine& window, const std::string& key) {
  return QString::fromStdString(common::translate(window, key));
}

// Tags the widget with a name that does not depend on the language, and returns it with its own
// type so that the call can wrap a constructor.
template <typename W>
W* named(W* widget, const std::string& name) {
  widget->setProperty(kEntryProperty, QString::fromStdString(name));
  return widget;
}

// The modes the menu offers: all supported ones, only the allowed one under "Input source 2", only "map" on
// a Wayland peer.
std::vector<InputModeMenu> offeredModes(engine::Engine& window, const models::FFI& ffi) {
  auto supported = [&](const char* mode) { return core(window).sessionIsKeyboardModeSupported(ffi.sessionId, mode); };
  std::string allowed;
  // Under this source "map" wins over "legacy": a peer that supports all three modes is offered
  // "map" alone. If neither is supported, allowed stays empty and sets no limit.
  if (state_model::stateGlobal(window).getInputSource() == "Input source 2") {
    if (supported("map")) {
      allowed = "map";
    } else if (supported("legacy")) {
      allowed = "legacy";
    }
  }
  const bool wayland = ffi.ffiModel->pi->isWayland();
  std::vector<InputModeMenu> modes;
  for (const InputModeMenu& mode : kInputModes) {
    if (!allowed.empty() && allowed != mode.key) continue;
    if (!supported(mode.key)) continue;
    // Applies on top of the limit above, so the result can be empty, as when only "legacy" is
    // allowed on a Wayland peer.
    if (wayland && std::string(mode.key) != "map") continue;
    modes.push_back(mode);
  }
  return modes;
}

// The input model is updated only after the core has taken the new mode, since an earlier update
// could still meet the old one. A session that is already gone ends the coroutine without a
// change.
QCoro::Task<> chooseMode(std::weak_ptr<models::FFI> weak, std::string mode) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  co_await alive(core(*handle->window).sessionSetKeyboardMode(handle->id, mode));
  if (auto again = weak.lock()) co_await alive(again->inputModel->updateKeyboardMode());
}

// Fills the column with the mode radios once the current mode is read.
QCoro::Task<> fillModes(QPointer<QWidget> column, std::weak_ptr<models::FFI> weak, std::vector<InputModeMenu> modes) {
  // Two lifetimes matter here: the menu can close, and its column go, while the session lives on,
  // and the session can end by itself.
  auto alive = engine::guard(column.data());
  auto guardSession = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  const std::optional<std::string> read = co_await guardSession(core(*handle->window).sessionGetKeyboardMode(handle->id));
  // Must stay ahead of the first use of column, which may have been destroyed during the wait.
  alive.check();
  auto s = weak.lock();
  if (!s) co_return;
  // No stored mode is shown as "legacy". If that is not among the offered modes, no radio is
  // selected.
  const std::string current = read.value_or("legacy");
  const bool viewOnly = s->ffiModel->viewOnly();
  for (const InputModeMenu& mode : modes) {
    QString label = tr(*handle->window, mode.label);
    // Added after the translation, so the suffix reads the same in every language.
    if (std::string(mode.key) == "translate") label += " beta";
    std::function<void(std::string)> choose;
    if (!viewOnly) choose = [weak](std::string key) { engine::spawn(chooseMode(weak, key)); };
    auto item = rdoMenuButton<std::string>(s, menuText(label), mode.key, current, choose, true);
    column->layout()->addWidget(named(item, std::string("mode:") + mode.key));
  }
  // The radios arrive after the column was first laid out, so its size has to be worked out again.
  column->adjustSize();
}

// Returns the column still empty, which holds the place at the top of the menu while fillModes
// waits for the current mode. With no mode to offer it stays empty.
QWidget* keyboardMode(engine::Engine& window, const Session& ffi) {
  auto column = new QWidget;
  auto layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  std::vector<InputModeMenu> modes = offeredModes(window, *ffi);
  if (!modes.empty()) engine::spawn(fillModes(column, ffi, std::move(modes)));
  return column;
}

// Adds its divider only once a platform is known, so that a menu without this entry has no stray
// line.
void localKeyboardType(std::vector<QWidget*>& children, engine::Engine& window, const Session& ffi) {
  const std::string localPlatform = kb_layout_type_chooser::getLocalPlatformForKBLayoutType(ffi->ffiModel->pi->platform);
  if (localPlatform.empty()) return;
  children.push_back(menuDivider());
  const QString label = tr(window, "Local keyboard type") + ": " +
                        QString::fromStdString(kb_layout_type_chooser::KBLayoutType().get());
  std::function<void()> press;
  if (!ffi->ffiModel->viewOnly()) {
    // The handler keeps a weak pointer, so it does not hold the session itself, and a press after
    // the session's end does nothing.
    std::weak_ptr<models::FFI> weak = ffi;
    press = [weak, localPlatform] {
      if (auto s = weak.lock()) kb_layout_type_chooser::showKBLayoutTypeChooser(localPlatform, s->dialogManager());
    };
  }
  auto icon = new QLabel;
  icon->setPixmap(tintedSvg("assets/settings.svg", QSize(16, 16), QColor(0x99, 0x99, 0x99)));
  children.push_back(named(new MenuButton(ffi, menuText(label), press, icon), "localKeyboardType"));
}

// The order matters: the source is written first, then the session's keyboard mode is checked
// against it, and last the input model is updated. As offeredModes shows, a source can narrow the
// modes, so the mode in use may no longer fit. The session is locked anew for each step.
QCoro::Task<> chooseInputSource(std::weak_ptr<models::FFI> weak, std::string source) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  co_await alive(state_model::stateGlobal(*handle->window).setInputSource(handle->id, source));
  if (auto again = weak.lock()) co_await alive(again->ffiModel->checkDesktopKeyboardMode());
  if (auto again = weak.lock()) co_await alive(again->inputModel->updateKeyboardMode());
}

// Expects a JSON list of pairs of id and label, such as [["a","First"],["b","Second"]], which
// gives two radios named "source:a" and "source:b". An empty text, an unreadable one or a list of
// fewer than two entries adds nothing, not even the divider.
void inputSource(std::vector<QWidget*>& children, engine::Engine& window, const Session& ffi) {
  const std::string text = core(window).mainSupportedInputSource();
  if (text.empty()) return;
  nlohmann::json sources;
  try {
    sources = nlohmann::json::parse(text);
    // Thrown into the handler just below, so valid JSON of another shape is logged and dropped
    // like broken JSON.
    if (!sources.is_array()) throw std::runtime_error("not a list");
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString("Failed to decode " + text + ", " + error.what());
    return;
  }
  if (sources.size() < 2) return;
  children.push_back(menuDivider());
  const std::string current = state_model::stateGlobal(window).getInputSource();
  std::weak_ptr<models::FFI> weak = ffi;
  std::function<void(std::string)> choose;
  if (!ffi->ffiModel->viewOnly()) choose = [weak](std::string id) { engine::spawn(chooseInputSource(weak, id)); };
  for (const nlohmann::json& pair : sources) {
    // A malformed pair is skipped by itself; the get calls below would throw on a value that is
    // not a string.
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
    const std::string id = pair[0].get<std::string>();
    auto item = rdoMenuButton<std::string>(ffi, menuText(tr(window, pair[1].get<std::string>())), id, current, choose,
                                           true);
    children.push_back(named(item, "source:" + id));
  }
}

// Reads the switch back; none counts as the requested value.
QCoro::Task<bool> toggleAndRead(engine::Engine& window, QUuid sessionId, std::string option, bool requested) {
  auto alive = engine::guard(window);
  // The core is told to toggle and is not given the requested value, so the state that results has
  // to be read back afterwards.
  co_await alive(core(window).sessionToggleOption(sessionId, option));
  const std::optional<bool> read = co_await alive(core(window).sessionGetToggleOption(sessionId, option));
  co_return read.value_or(requested);
}

// The cursor option is read only when the view-only toggle is done, so the model takes the value
// the core holds after it. Each result goes to the model only if the session can still be locked.
QCoro::Task<> changeViewMode(std::weak_ptr<models::FFI> weak, std::string peerId, bool requested) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  const bool viewOnly = co_await alive(toggleAndRead(*handle->window, handle->id, "view-only", requested));
  if (auto again = weak.lock()) again->ffiModel->setViewOnly(peerId, viewOnly);
  const std::optional<bool> cursor = co_await alive(core(*handle->window).sessionGetToggleOption(handle->id, "show-my-cursor"));
  if (auto again = weak.lock()) again->ffiModel->setShowMyCursor(cursor.value_or(requested));
}

// Showing the cursor brings view mode with it: if the option reads back as on and the session is
// not view-only, view-only is switched on as well. Hiding the cursor leaves view mode as it is.
QCoro::Task<> changeShowMyCursor(std::weak_ptr<models::FFI> weak, std::string peerId, bool requested) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  const bool shown = co_await alive(toggleAndRead(*handle->window, handle->id, "show-my-cursor", requested));
  auto s = weak.lock();
  if (!s) co_return;
  s->ffiModel->setShowMyCursor(shown);
  // Needed because the next step toggles: with view-only already on, it would turn it off.
  if (!shown || s->ffiModel->viewOnly()) co_return;
  // Lets go of the session before the wait, so that this coroutine does not keep it alive
  // meanwhile.
  s.reset();
  const bool viewOnly = co_await alive(toggleAndRead(*handle->window, handle->id, "view-only", true));
  if (auto again = weak.lock()) again->ffiModel->setViewOnly(peerId, viewOnly);
}

void viewAndCursor(std::vector<QWidget*>& children, engine::Engine& window, const std::string& peerId,
                   const Session& ffi) {
  const models::FfiModel& model = *ffi->ffiModel;
  std::weak_ptr<models::FFI> weak = ffi;
  std::function<void(std::optional<bool>)> viewMode;
  // View mode can be changed only with keyboard permission and a peer from 1.2.0 on; otherwise the
  // checkbox still shows the state but has an empty handler.
  if (common::versionCmp(window, model.pi->version, "1.2.0") >= 0 && model.keyboard()) {
    viewMode = [weak, peerId](std::optional<bool> value) {
      // A checkbox can report no value; only a definite on or off is acted on.
      if (value) engine::spawn(changeViewMode(weak, peerId, *value));
    };
  }
  children.push_back(named(new CkbMenuButton(ffi, menuText(tr(window, "View Mode")), model.viewOnly(), viewMode),
                           "viewMode"));
  const std::string& platform = model.pi->platform;
  if (platform == "Windows" || platform == "Mac OS" || platform == "Linux") {
    // Set without a view-only test, so the cursor can also be switched while the session is
    // view-only.
    std::function<void(std::optional<bool>)> showMyCursor = [weak, peerId](std::optional<bool> value) {
      if (value) engine::spawn(changeShowMyCursor(weak, peerId, *value));
    };
    children.push_back(named(
        new CkbMenuButton(ffi, menuText(tr(window, "Show my cursor")), model.showMyCursor(), showMyCursor),
        "showMyCursor"));
  }
}

// Adds nothing unless the peer is Android from 1.2.7 on: 1.2.6 gets no entries, 1.2.7 gets all
// six.
void mobileActions(std::vector<QWidget*>& children, engine::Engine& window, const Session& ffi) {
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  if (pi.platform != "Android" || common::versionCmp(window, pi.version, "1.2.7") < 0) return;
  children.push_back(menuDivider());
  std::weak_ptr<models::FFI> weak = ffi;
  using Key = std::function<void(models::InputModel&)>;
  // Back and Home are plain calls, while the other four are coroutines and have to be spawned to
  // run.
  const std::pair<const char*, Key> keys[] = {
      {"Back", [](models::InputModel& input) { input.onMobileBack(); }},
      {"Home", [](models::InputModel& input) { input.onMobileHome(); }},
      {"Apps", [](models::InputModel& input) { engine::spawn(input.onMobileApps()); }},
      {"Volume up", [](models::InputModel& input) { engine::spawn(input.onMobileVolumeUp()); }},
      {"Volume down", [](models::InputModel& input) { engine::spawn(input.onMobileVolumeDown()); }},
      {"Power", [](models::InputModel& input) { engine::spawn(input.onMobilePower()); }},
  };
  for (const auto& [label, key] : keys) {
    // A structured binding cannot be captured portably in C++17, and the table ends with this
    // function, so the button's handler takes its own copy.
    Key press = key;
    auto item = new MenuButton(ffi, menuText(tr(window, label)), [weak, press] {
      if (auto s = weak.lock()) press(*s->inputModel);
    });
    // Uses the untranslated label, so the name is "android:Back" in every language.
    children.push_back(named(item, std::string("android:") + label));
  }
}

}  // namespace

// Returns the widgets in display order and without a parent; the caller has to place them, which
// also settles who owns them.
std::vector<QWidget*> keyboardMenuChildren(const MenuSlotContext& context, IconSubmenuButton&) {
  engine::Engine& window = context.window;
  const Session& ffi = context.ffi;
  const bool viewOnly = ffi->ffiModel->viewOnly();
  std::vector<QWidget*> children;
  children.push_back(keyboardMode(window, ffi));
  localKeyboardType(children, window, ffi);
  inputSource(children, window, ffi);
  children.push_back(menuDivider());
  viewAndCursor(children, window, context.id, ffi);
  children.push_back(menuDivider());
  const std::vector<toolbar::TToggleMenu> toggles = toolbar::toolbarKeyboardToggles(ffi);
  for (const toolbar::TToggleMenu& toggle : toggles) children.push_back(toggleEntryWidget(ffi, toggle, "toggle:"));
  // Only after at least one toggle, else this divider would directly follow the one above.
  if (!toggles.empty()) children.push_back(menuDivider());
  // Without keyboard permission the entry is left out; in a view-only session it is there with an
  // empty handler.
  if (ffi->ffiModel->keyboard()) {
    std::function<void()> speed;
    if (!viewOnly) {
      std::weak_ptr<models::FFI> weak = ffi;
      speed = [weak] {
        if (auto s = weak.lock()) engine::spawn(dialog::trackpadSpeedDialog(s->sessionId, s));
      };
    }
    children.push_back(named(new MenuButton(ffi, menuText(tr(window, "Trackpad speed")), speed), "trackpadSpeed"));
  }
  mobileActions(children, window, ffi);
  return children;
}

}  // namespace remote_toolbar
