/*
 * Builds the settings page as one column of cards, each made by a function that may return null
 * when the build or the platform has nothing to show there. The cards share one state object.
 * Handlers whose change affects what is drawn store the value through the core and then call
 * rebuild on that state, which makes the page run its builder again and read the options afresh.
 * Cards that depend on an asynchronous answer are wrapped by later and filled in when it arrives.
 * Callbacks share ownership of the state, but the state only watches the page, so a task that ends
 * after the page is gone rebuilds nothing.
 */
#include "desktop/pages/general_tab.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/msg_box.h"
#include "common/service_start.h"
#include "common/theme.h"
#include "common/view_helpers.h"
#include "common/widgets/login.h"
#include "common/widgets/setting_widgets/audio_input.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/count_down_button.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

namespace desktop_setting_page {
namespace {

// Tag under which generalTab looks for the shared flag. The stored option of the same spelling is
// read only when that lookup finds nothing.
constexpr const char* kStopServiceTag = "stop-service";
// Besides being the option's key, this forms the object name "option:" plus key by which build
// finds the row to scroll to, so the two must stay in step.
constexpr const char* kMinToolbarKey = "allow-monitor-switch-min-toolbar";
constexpr const char* kMainToolbarKey = "allow-monitor-switch-main-toolbar";
constexpr const char* kWaylandTokenKey = "wayland-restore-token";

using models::core;

QString trKey(engine::Engine& window, const std::string& key) { return QString::fromStdString(common::translate(window, key)); }

// Holds what must survive a rebuild, since the cards and their buttons are made anew each time.
struct GeneralState {
  engine::Engine* window;
  // Becomes null by itself when the page is destroyed; rebuild and the posted scroll both test it.
  QPointer<SettingsTabPage> page;
  // The home page's flag; a flag of the tab's own when no home page registered one.
  std::shared_ptr<engine::Observable<bool>> stopService;
  // Kept here and not in the button, because a rebuild replaces the button and would lose its
  // disabled look.
  bool serviceButtonEnabled = true;
  // A one-shot request: set by the main toolbar switch, cleared by the next build that sees it.
  bool scrollToMinToolbar = false;
  engine::Subscription stopServiceSubscription;

  void rebuild() {
    if (page) page->rebuild();
  }
};

using State = std::shared_ptr<GeneralState>;

// A view filled once the task answers something other than none.
template <typename T>
QWidget* later(QCoro::Task<std::optional<T>> task, std::function<QWidget*(const T&)> build) {
  return common::futureBuilder<T>(std::move(task), std::move(build));
}

// Gives null for outgoing-only builds. With "hide-stop-service" set to "Y" the card is hidden only
// while the service runs, so a stopped service can still be started from here.
QWidget* serviceCard(const State& state) {
  engine::Engine& window = *state->window;
  if (core(window).isOutgoingOnly()) return nullptr;
  const bool stopped = state->stopService->get();
  if (core(window).mainGetBuildinOption("hide-stop-service") == "Y" && !stopped) return nullptr;
  auto button = Button(
      window, stopped ? "Start" : "Stop",
      [state, stopped] {
        // Disabled and redrawn before the task starts, so a second click cannot launch a second
        // start or stop while the first is under way.
        state->serviceButtonEnabled = false;
        state->rebuild();
        // The coroutine takes its data as parameters, which are copied into its frame. Captures
        // would live in the temporary lambda, which is gone once this statement ends, while the
        // task may still be suspended. The flag passed as start is stopped as it was when the
        // button was drawn, so a "Start" button passes true.
        engine::spawn([](State state, bool start) -> QCoro::Task<> {
          auto alive = engine::guard(*state->window);
          co_await alive(common::start_service(*state->window, start));
          QObject* context = state->page.data();
          // The button stays disabled for one more second after start_service has finished, then a
          // second rebuild draws it enabled.
          engine::singleShot(context, std::chrono::seconds(1), [state] {
            state->serviceButtonEnabled = true;
            state->rebuild();
          });
        }(state, stopped));
      },
      {.enabled = state->serviceButtonEnabled});
  button->setObjectName("serviceButton");
  auto card = new Card(window, "Service", {button});
  card->setObjectName("serviceCard");
  return card;
}

// The change handler is left empty when the theme option is fixed, and all three radios receive
// that same empty function.
QWidget* themeCard(const State& state) {
  engine::Engine& window = *state->window;
  const std::string current = common::themeModeName(common::MyTheme::getThemeModePreference(window));
  std::function<void(const std::string&)> onChanged;
  if (!common::isOptionFixed(window, "theme")) {
    onChanged = [state](const std::string& value) {
      // Every value other than "light" and "dark" means system, including the third radio's
      // "system".
      const common::ThemeMode mode = value == "light"  ? common::ThemeMode::light
                                     : value == "dark" ? common::ThemeMode::dark
                                                       : common::ThemeMode::system;
      engine::spawn([](State state, common::ThemeMode mode) -> QCoro::Task<> {
        auto alive = engine::guard(*state->window);
        co_await alive(common::MyTheme::changeDarkMode(*state->window, mode));
        // Rebuilt only after the mode has changed, because the selected radio and the Wayland
        // button's colour are read from the theme while building.
        state->rebuild();
      }(state, mode));
    };
  }
  auto card = new Card(window, "Theme", {new Radio(window, "light", current, "Light", onChanged),
                                         new Radio(window, "dark", current, "Dark", onChanged),
                                         new Radio(window, "system", current, "Follow System", onChanged)});
  card->setObjectName("themeCard");
  return card;
}

// Two parallel lists: keys[i] is what gets stored and values[i] is the text shown for it, so
// entries must be added to both together.
struct Languages {
  std::vector<std::string> keys, values;
};

// Turns the core's JSON list of pairs into the two lists, with the default entry in front. An
// answer of [["en","English"]] gives the keys "" and "en" on an ordinary client, beside the
// translated "Default" and "English".
QCoro::Task<std::optional<Languages>> readLanguages(engine::Engine* window) {
  auto alive = engine::guard(*window);
  std::string answer = co_await alive(core(*window).mainGetLangs());
  Languages langs;
  // The default entry has a different key in a custom client, so code comparing stored languages
  // must allow for both forms.
  langs.keys.push_back(common::isCustomClient(*window) ? "default" : "");
  langs.values.push_back(common::translate(*window, "Default"));
  try {
    for (const auto& pair : nlohmann::json::parse(answer)) {
      langs.keys.push_back(pair.at(0).get<std::string>());
      langs.values.push_back(pair.at(1).get<std::string>());
    }
  } catch (const std::exception& error) {
    // Malformed JSON, a pair that is too short and an element that is not a string all throw and
    // end here. The entries read so far are dropped with the rest, and the language card is not
    // built.
    qWarning().noquote() << "failed to read the languages:" << error.what();
    co_return std::nullopt;
  }
  co_return langs;
}

// The handlers capture only the engine pointer, as this card needs no rebuild of its own: a new
// language reloads all windows instead.
QWidget* languageCard(const State& state) {
  engine::Engine* w = state->window;
  return later<Languages>(readLanguages(w), [w](const Languages& langs) -> QWidget* {
    std::string lang = core(*w).mainGetLocalOption("lang");
    // A stored language that is not among the listed keys is replaced by the default one, so that
    // the box is not asked to select an entry it does not have.
    if (std::find(langs.keys.begin(), langs.keys.end(), lang) == langs.keys.end()) lang = common::defaultOptionLang(*w);
    auto box = new setting_widgets::ComboBox(
        *w, langs.keys, langs.values, lang,
        [w](const std::string& key) {
          engine::spawn([](engine::Engine* w, std::string key) -> QCoro::Task<> {
            auto alive = engine::guard(*w);
            // The order matters: the key is stored first so that the reloading windows can read
            // it, and the core is told of the change last.
            co_await alive(core(*w).mainSetLocalOption("lang", key));
            co_await alive(common::reloadAllWindows(*w));
            co_await alive(core(*w).mainChangeLanguage(key));
          }(w, key));
        },
        !common::isOptionFixed(*w, "lang"));
    box->setObjectName("languageBox");
    auto card = new Card(*w, "Language", {box});
    card->setObjectName("languageCard");
    return card;
  });
}

// Either kind of support, codec or video memory, is enough to show the card.
QWidget* hwcodecCard(const State& state) {
  engine::Engine& window = *state->window;
  if (!core(window).mainHasHwcodec() && !core(window).mainHasVram()) return nullptr;
  engine::Engine* w = &window;
  return new Card(window, "Hardware Codec",
                  {new OptionCheckBox(window, "Enable hardware codec", "enable-hwcodec", {.update = [w](bool on) {
                                        // The hardware check is started only when the option is
                                        // switched on, and nothing here waits for its result.
                                        if (on) engine::spawn(core(*w).mainCheckHwcodec());
                                      }})});
}

// The audio widget supplies the devices, the current one and the setter; the callback only draws
// them. Device names serve both as the keys and as the labels of the box.
QWidget* audioCard(const State& state) {
  engine::Engine& window = *state->window;
  if (core(window).isOutgoingOnly()) return nullptr;
  return setting_widgets::AudioInput::view(
      window,
      [state](const std::vector<std::string>& devices, const std::string& current,
              setting_widgets::AudioInput::SetDevice setDevice) -> QWidget* {
        auto box = new setting_widgets::ComboBox(
            *state->window, devices, devices, current,
            [state, setDevice](const std::string& device) {
              setDevice(device);
              state->rebuild();
            },
            true);
        box->setObjectName("audioInputBox");
        return new Card(*state->window, "Audio Input Device", {box});
      },
      false, false);
}

// Asks the platform's file picker for a folder and stores it. The arguments are taken by value
// because the coroutine outlives the click handler that started it.
QCoro::Task<> changeDirectory(State state, std::string current, bool exists) {
  engine::Engine& window = *state->window;
  auto alive = engine::guard(window);
  engine::MethodChannel picker(window.appMessenger(), engine::channels::kFilePicker);
  // A starting folder is passed only if it existed when the card was built; otherwise the picker
  // gets an empty map and chooses its own start.
  const engine::EncodableValue arguments =
      exists ? engine::makeMap({{"initialDirectory", current}}) : engine::makeMap({});
  const std::string method = "getDirectoryPath";
  const engine::MethodReply reply = co_await alive(picker.call(method, arguments));
  // A failed call, a reply that is not a string and an empty path all end the same way, with the
  // stored directory untouched and no rebuild.
  const std::string* path = reply.ok() ? reply.value.asString() : nullptr;
  if (!path || path->empty()) co_return;
  const std::string chosen = *path;
  co_await alive(core(window).mainSetLocalOption("video-save-directory", chosen));
  state->rebuild();
}

// An outgoing-only build loses the incoming switch and an incoming-only build loses the outgoing
// one; other builds get both. The directory row is added in every case.
QWidget* recordCard(const State& state) {
  engine::Engine& window = *state->window;
  auto& c = core(window);
  auto card = new Card(window, "Recording", {});
  card->setObjectName("recordingCard");
  if (!c.isOutgoingOnly()) {
    card->addChild(new OptionCheckBox(window, "Automatically record incoming sessions", "allow-auto-record-incoming"));
  }
  if (!c.isIncomingOnly()) {
    card->addChild(new OptionCheckBox(window, "Automatically record outgoing sessions", "allow-auto-record-outgoing",
                                      {.isServer = false}));
  }
  const std::string dir = c.mainVideoSaveDirectory(false);
  // Decides two things: whether the path is drawn as a link, and whether the picker opened by
  // "Change" starts in that folder.
  const bool exists = QDir(QString::fromStdString(dir)).exists();
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(trKey(window, "Directory") + ":"));
  auto path = new QLabel(QString::fromStdString(dir));
  path->setObjectName("recordingDirectory");
  path->setWordWrap(true);
  if (exists) {
    // The visible path is escaped because the label reads its text as HTML, where a folder named
    // "a<b" would be taken for markup. Both values go in through a single arg call, so a percent
    // sign in the URL is not mistaken for a placeholder.
    path->setText(QString("<a href=\"%1\">%2</a>")
                      .arg(QUrl::fromLocalFile(QString::fromStdString(dir)).toString(), QString::fromStdString(dir).toHtmlEscaped()));
    path->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label does not open links by itself unless told to, so the click is handed to the
    // desktop here.
    QObject::connect(path, &QLabel::linkActivated, path, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
  }
  layout->addWidget(path, 1);
  auto change = Button(
      window, "Change", [state, dir, exists] { engine::spawn(changeDirectory(state, dir, exists)); },
      {.enabled = !common::isOptionFixed(window, "video-save-directory")});
  change->setObjectName("changeDirectory");
  layout->addWidget(change);
  card->addChild(row);
  return card;
}

// Wraps the plain answer in an optional, the form later expects. An empty token is still a value;
// waylandCard decides what to do with it.
QCoro::Task<std::optional<std::string>> waylandToken(engine::Engine* window) {
  std::string token = co_await core(*window).mainHandleWaylandScreencastRestoreToken(kWaylandTokenKey, "get");
  co_return token;
}

// Runs after the user confirms. The core's answer to "clear" is treated as an error text, and an
// empty one as success.
QCoro::Task<> clearWaylandToken(State state) {
  engine::Engine& window = *state->window;
  auto alive = engine::guard(window);
  std::string error = co_await alive(core(window).mainHandleWaylandScreencastRestoreToken(kWaylandTokenKey, "clear"));
  auto& manager = common::windowDialogManager(window);
  // The confirmation is still open at this point. It has to be dismissed before the error box is
  // shown, since dismissing everything afterwards would take the error box down too.
  manager.dismissAll();
  if (!error.empty()) {
    common::msgBox(window, models::globalFFI(window).sessionId, "custom-nocancel", "Error", error, "", manager);
    // Left without a rebuild, so the card stays and clearing can be tried again.
    co_return;
  }
  state->rebuild();
}

QWidget* waylandCard(const State& state) {
  engine::Engine* w = state->window;
  return later<std::string>(waylandToken(w), [state, w](const std::string& token) -> QWidget* {
    // With no token there is nothing to clear and no card is drawn. This is also how the card
    // disappears after a successful clear, when the rebuild asks for the token again.
    if (token.empty()) return nullptr;
    auto button = Button(
        *w, "Clear Wayland screen selection",
        [state, w] {
          auto& manager = common::windowDialogManager(*w);
          // Cancel closes the dialog itself, while OK only starts clearWaylandToken, which closes
          // it once the core has answered.
          common::msgBoxCommon(
              manager, "Confirmation",
              [w] {
                auto text = new QLabel(trKey(*w, "confirm_clear_Wayland_screen_selection_tip"));
                text->setWordWrap(true);
                return text;
              },
              {[w] {
                 return common::dialogButton(*w, "Cancel", [w] { common::windowDialogManager(*w).dismissAll(); },
                                             {.isOutline = true});
               },
               [w, state] { return common::dialogButton(*w, "OK", [state] { engine::spawn(clearWaylandToken(state)); }); }});
        },
        {.tip = "clear_Wayland_screen_selection_tip"});
    // The alpha of 0.75 becomes BF in the style sheet colour (0.75 of 255 is about 191). The
    // HexArgb format is needed for that, as the default name format leaves the alpha out.
    QColor error = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(*w)).error;
    error.setAlphaF(0.75);
    button->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 4px; padding: 4px 12px; }")
                              .arg(error.name(QColor::HexArgb)));
    button->setObjectName("clearWayland");
    auto card = new Card(*w, "Wayland", {button});
    card->setObjectName("waylandCard");
    return card;
  });
}

QCoro::Task<std::optional<bool>> supportsWallpaperRemoval(engine::Engine* window) {
  bool supported = co_await core(*window).mainSupportRemoveWallpaper();
  co_return supported;
}

// The row stays empty where the core cannot remove the wallpaper. Switching the option rebuilds
// the page because the "Test" button exists only while the option is on.
QWidget* wallpaperRow(const State& state) {
  engine::Engine* w = state->window;
  return later<bool>(supportsWallpaperRemoval(w), [state, w](const bool& supported) -> QWidget* {
    if (!supported) return nullptr;
    const std::string key = "allow-remove-wallpaper";
    auto row = new QWidget;
    auto layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OptionCheckBox(*w, "Remove wallpaper during incoming sessions", key,
                                         {.update = [state](bool) { state->rebuild(); }}),
                      1);
    if (common::mainGetBoolOptionSync(*w, key)) {
      // The same 5 goes to the button's countdown and to the core's test, so change both together.
      layout->addWidget(new CountDownButton(*w, "Test", 5, [w] { engine::spawn(core(*w).mainTestWallpaper(5)); }));
    }
    return row;
  });
}

// Switching it on asks for a login first when nobody is signed in; a declined login stores nothing.
QCoro::Task<> storeAskForNote(engine::Engine* window, std::string key, bool on) {
  auto alive = engine::guard(*window);
  if (on && !models::globalFFI(*window).userModel->isLogin()) {
    // Anything other than true counts as declined. Switching the option off never gets here, so it
    // needs no login.
    bool loggedIn = co_await alive(login::loginDialog(*window)) == true;
    if (!loggedIn) co_return;
  }
  co_await alive(common::mainSetLocalBoolOption(*window, key, on));
}

// Collects the remaining switches. Rows for outgoing sessions are skipped in incoming-only builds
// and the reverse, and the order of the statements is the order on screen.
QWidget* otherCard(const State& state) {
  engine::Engine& window = *state->window;
  engine::Engine* w = &window;
  auto& c = core(window);
  const bool incomingOnly = c.isIncomingOnly();
  const bool outgoingOnly = c.isOutgoingOnly();
  auto card = new Card(window, "Other", {});
  card->setObjectName("otherCard");
  // Shorthand for options kept on this side and not with the service. It captures by reference,
  // which holds only because it is called within this function; the update handlers outlive the
  // call and so capture by value.
  auto local = [&](const char* label, const char* key, std::function<void(bool)> update = {}) {
    card->addChild(new OptionCheckBox(window, label, key, {.isServer = false, .update = std::move(update)}));
  };
  auto reloadAll = [w](bool) { engine::spawn(common::reloadAllWindows(*w)); };
  if (!incomingOnly) {
    local("Confirm before closing multiple tabs", "enable-confirm-closing-tabs");
    local("allow-remote-toolbar-docking-any-edge", "allow-multi-edge-toolbar-dock", reloadAll);
  }
  if (!outgoingOnly) {
    card->addChild(new OptionCheckBox(window, "Adaptive bitrate", "enable-abr"));
    card->addChild(wallpaperRow(state));
  }
  if (!incomingOnly) {
    local("Open connection in new tab", "enable-open-new-connections-in-tabs");
    // This option has its own getter and setter: the state shown is the core's answer on whether
    // texture rendering is used, while a change is written as "Y" or "N" under the key.
    auto texture = new OptionCheckBox(
        window, "Use texture rendering", "use-texture-render",
        {.isServer = false,
         .optGetter = [w] { return core(*w).mainGetUseTextureRender(); },
         .optSetter = [w](std::string key, bool on) -> QCoro::Task<> {
           co_await core(*w).mainSetLocalOption(key, on ? "Y" : "N");
         }});
    texture->setToolTip(trKey(window, "texture_render_tip"));
    card->addChild(texture);
  }
  if (!c.isCustomClient()) local("Check for software update on startup", "enable-check-update");
  if (!incomingOnly) {
    local("Enable UDP hole punching", "enable-udp-punch");
    local("Enable IPv6 P2P connection", "enable-ipv6-punch");
    local("keep-awake-during-outgoing-sessions-label", "keep-awake-during-outgoing-sessions");
  }
  if (c.mainShowOption("allow-linux-headless")) {
    card->addChild(new OptionCheckBox(window, "Allow linux headless", "allow-linux-headless"));
  }
  if (!c.isDisableAccount()) {
    // The setter goes through storeAskForNote, so the value is written only after the login
    // question is settled.
    card->addChild(new OptionCheckBox(window, "note-at-conn-end-tip", "allow-ask-for-note",
                                      {.isServer = false, .optSetter = [w](std::string key, bool on) {
                                         return storeAskForNote(w, std::move(key), on);
                                       }}));
  }
  // Switching this off also switches off the dependent minimized-toolbar option. The scroll
  // request must be set before the rebuild, because build is what reads it; it is true only when
  // the dependent row is about to appear.
  local("Show monitor switch button on the main toolbar", kMainToolbarKey, [state, w](bool on) {
    if (!on) engine::spawn(common::mainSetLocalBoolOption(*w, kMinToolbarKey, false));
    state->scrollToMinToolbar = on;
    state->rebuild();
    engine::spawn(common::reloadAllWindows(*w));
  });
  // The dependent row exists only while the main option is on, and is indented by 30 pixels to
  // show that it belongs to the row above.
  if (common::mainGetLocalBoolOptionSync(window, kMainToolbarKey)) {
    auto row = new OptionCheckBox(window, "Show on the minimized toolbar", kMinToolbarKey,
                                  {.isServer = false, .update = reloadAll});
    row->setContentsMargins(30, 0, 0, 0);
    card->addChild(row);
  }
  return card;
}

// Runs on every rebuild. The cards are created in the order written, which is also their order in
// the column, and null ones are skipped.
void build(const State& state, QVBoxLayout* column) {
  for (QWidget* card : {serviceCard(state), themeCard(state), languageCard(state), hwcodecCard(state), audioCard(state),
                        recordCard(state), waylandCard(state), otherCard(state)}) {
    if (card) column->addWidget(card);
  }
  if (state->scrollToMinToolbar) {
    // Cleared before the scroll is posted, so later rebuilds leave the user's position alone.
    state->scrollToMinToolbar = false;
    // Posted and not run at once, so that the search happens after this build has returned and the
    // new rows are in place. The page may be gone by then, hence the copied QPointer and its test.
    engine::post(state->page.data(), [page = state->page] {
      if (!page) return;
      // Half the page's height is given as the vertical margin, which brings the row towards the
      // middle and not just inside the edge: 300 for a page 600 high.
      if (auto row = page->findChild<QWidget*>(QString("option:") + kMinToolbarKey)) page->ensureWidgetVisible(row, 0, page->height() / 2);
    });
  }
}

}  // namespace

// Sets up the shared state, picks the service flag, subscribes to it and creates the page whose
// builder keeps the state alive.
QWidget* generalTab(engine::Engine& window) {
  auto state = std::make_shared<GeneralState>();
  state->window = &window;
  state->stopService = window.registry().find<engine::Observable<bool>>(kStopServiceTag);
  if (!state->stopService) {
    // The fallback flag starts from the stored option, read once here.
    state->stopService = std::make_shared<engine::Observable<bool>>(common::mainGetBoolOptionSync(window, "stop-service"));
  }
  // The state owns the flag, so a listener holding the state strongly would form a cycle and
  // neither would be freed.
  std::weak_ptr<GeneralState> weak = state;
  state->stopServiceSubscription = state->stopService->listen([weak] {
    if (auto s = weak.lock()) s->rebuild();
  });
  auto page = new SettingsTabPage([state](QVBoxLayout* column) { build(state, column); });
  page->setObjectName("generalTab");
  // Until this is set, rebuild does nothing, so a flag change that arrives earlier is harmless.
  state->page = page;
  return page;
}

}  // namespace desktop_setting_page
