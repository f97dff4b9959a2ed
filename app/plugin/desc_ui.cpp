/*
 * Turns the core's JSON about plug-in controls into models and draws buttons and check boxes from
 * them. A reload event passes through uiTypeOf into the LocationModel and PluginModel of its
 * place, an option event into an OptionModel, and per-window tables hold them. The views read
 * these models while they build, which is how a later notification reaches them. A click goes the
 * other way: PluginItem packs it into a MsgFromUi for the core, and the check box follows once an
 * option event brings the new value.
 */
#include "plugin/desc_ui.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/widgets/request_check_box.h"
#include "engine/engine.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "generated_bridge/kestrio_impl.h"
#include "models/platform_model.h"
#include "plugin/plugin_manager.h"

namespace plugin {
namespace {

// The window's tables: place -> its plug-ins' controls; option key -> the value a check box shows.
struct Tables {
  std::map<std::string, std::shared_ptr<LocationModel>> locationModels;
  // Counts the places made, so a view that found none learns of a new one.
  engine::Observable<int> placesMade{0};
  std::map<std::string, std::shared_ptr<OptionModel>> optionModels;
};

Tables& tables(engine::Engine& window) { return window.global<Tables>(); }

// Joins the four parts with bars. For the settings place, plug-in "demo", no peer and key "x" this
// gives "host|main|settings|plugin|demo||x"; the empty peer keeps its slot, so a shared option and
// a session's option get different entries.
std::string optionKey(const std::string& location, const std::string& id, const std::string& peer, const std::string& key) {
  return location + "|" + id + "|" + peer + "|" + key;
}

// A text entry that may be absent; present and not a text throws.
std::string optionalText(const nlohmann::json& content, const char* key) {
  auto it = content.find(key);
  return it == content.end() ? std::string() : it->get<std::string>();
}

// Gives nothing for an unknown kind, so the caller can skip that control and keep the rest. A
// known kind without "c", or with an entry of the wrong type, throws instead.
std::optional<UiType> uiTypeOf(const nlohmann::json& description) {
  const std::string kind = description.at("t").get<std::string>();
  if (kind != "Button" && kind != "Checkbox") return std::nullopt;
  const nlohmann::json& content = description.at("c");
  UiType ui{kind == "Button" ? UiType::Kind::button : UiType::Kind::checkbox, optionalText(content, "key"),
            optionalText(content, "text")};
  (void)optionalText(content, "tooltip");
  (void)optionalText(content, "action");
  // The unused entries are read just for their type check. A button with a number as its icon is
  // refused, while a check box's icon is not looked at.
  if (ui.kind == UiType::Kind::button) (void)optionalText(content, "icon");
  return ui;
}

// A check box and its label; a click on the box or anywhere on the row asks for the opposite state.
class CheckRow : public QWidget {
 public:
  explicit CheckRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    box = new widgets::RequestCheckBox;
    box->onRequest = [this] { onTap_(); };
    label = new QLabel;
    row->addWidget(box);
    row->addWidget(label, 1);
  }
  widgets::RequestCheckBox* box;
  QLabel* label;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The widget that took the press also receives the release, even outside its area, so the
    // position test lets a user drag off the row to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// Merges and never removes: with a and b listed, adding a new b and c gives a, new b, c. Keys stay
// unique even within one batch, because an entry is appended only when no earlier one has its key.
// Descriptions without a key share the empty key, so the last of them stands.
void PluginModel::add(const std::vector<UiType>& descriptions) {
  for (const UiType& description : descriptions) {
    bool replaced = false;
    for (UiType& existing : uiList_) {
      if (existing.key == description.key) {
        existing = description;
        replaced = true;
      }
    }
    if (!replaced) uiList_.push_back(description);
  }
  notifyListeners();
}

// A known plug-in keeps its model, and only that model notifies, so the place's list of items need
// not be built again. A new plug-in gets its model filled before it is listed, and then the place
// itself notifies.
void LocationModel::add(const std::string& id, const std::vector<UiType>& descriptions) {
  for (auto& [pluginId, model] : plugins_) {
    if (pluginId == id) {
      model->add(descriptions);
      return;
    }
  }
  auto model = std::make_shared<PluginModel>();
  model->add(descriptions);
  plugins_.emplace_back(id, model);
  notifyListeners();
}

void LocationModel::remove(const std::string& id) {
  // A view that still holds the shared model keeps it alive. If the plug-in is described again,
  // add makes a fresh model at the end of the list.
  std::erase_if(plugins_, [&](const auto& entry) { return entry.first == id; });
  notifyListeners();
}

nlohmann::ordered_json MsgFromUi::toJson() const {
  // The ordered type keeps the keys as written here; the plain json type would sort them by name.
  return {{"id", id}, {"name", name}, {"location", location}, {"key", key}, {"value", value}, {"action", action}};
}

std::string MsgFromUi::toString() const { return toJson().dump(); }

std::vector<uint8_t> MsgFromUi::toBytes() const {
  const std::string text = toString();
  return {text.begin(), text.end()};
}

bool configItemIsTrue(const std::string& value) { return value == "1"; }

namespace desc_ui {

// The "ui" entry is JSON text inside the event, so it is parsed a second time. Controls are
// collected first and added after the loop: one malformed description throws and leaves the place
// as it was, rather than half updated. An empty result adds nothing and creates no place.
void handleReloading(engine::Engine& window, const nlohmann::json& event) {
  if (!event.contains("id") || !event.contains("location")) return;
  try {
    const nlohmann::json list = nlohmann::json::parse(event.at("ui").get<std::string>());
    std::vector<UiType> descriptions;
    for (const nlohmann::json& description : list.get_ref<const nlohmann::json::array_t&>()) {
      if (auto ui = uiTypeOf(description)) descriptions.push_back(*ui);
    }
    if (!descriptions.empty()) {
      model::addLocationUi(window, event.at("location").get<std::string>(), event.at("id").get<std::string>(), descriptions);
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << QString("Failed handleReloading, json decode of ui, %1 ").arg(QString::fromUtf8(error.what()));
  }
}

void handleOption(engine::Engine& window, const nlohmann::json& event) {
  // All four must be texts before any is read, so the get calls below cannot throw on a wrong
  // type; otherwise the event is dropped silently.
  for (const char* key : {"location", "id", "key", "value"}) {
    if (!event.contains(key) || !event.at(key).is_string()) return;
  }
  auto peer = event.find("peer");
  // A missing peer becomes the empty text, which is also what an item without a session uses in
  // its option key.
  const std::string peerId = peer != event.end() && peer->is_string() ? peer->get<std::string>() : std::string();
  model::updateOption(window, event.at("location").get<std::string>(), event.at("id").get<std::string>(), peerId,
                      event.at("key").get<std::string>(), event.at("value").get<std::string>());
}

}  // namespace desc_ui

namespace model {

void addLocationUi(engine::Engine& window, const std::string& location, const std::string& id,
                   const std::vector<UiType>& descriptions) {
  Tables& t = tables(window);
  auto& place = t.locationModels[location];
  if (!place) {
    place = std::make_shared<LocationModel>();
    // The count rises after the place is stored, so a view that looks again because of it finds
    // the place.
    t.placesMade.set(t.placesMade.get() + 1);
  }
  place->add(id, descriptions);
}

// Changes only entries that getOptionModel has made. A value nobody has asked for is dropped, as
// getOption fetches it from the core when a view first needs it.
void updateOption(engine::Engine& window, const std::string& location, const std::string& id, const std::string& peer,
                  const std::string& key, const std::string& value) {
  auto& options = tables(window).optionModels;
  auto it = options.find(optionKey(location, id, peer, key));
  if (it != options.end()) it->second->setValue(value);
}

// Makes an empty model on the first request and is never null. Items asking for the same four
// parts share it, so one setValue reaches them all.
std::shared_ptr<OptionModel> getOptionModel(engine::Engine& window, const std::string& location, const std::string& id,
                                            const std::string& peer, const std::string& key) {
  auto& option = tables(window).optionModels[optionKey(location, id, peer, key)];
  if (!option) option = std::make_shared<OptionModel>();
  return option;
}

std::shared_ptr<LocationModel> getLocationModel(engine::Engine& window, const std::string& location) {
  Tables& t = tables(window);
  (void)t.placesMade.get();
  auto& places = t.locationModels;
  auto it = places.find(location);
  return it == places.end() ? nullptr : it->second;
}

// Looks in the settings place alone: a plug-in with controls only in the toolbar gives null.
std::shared_ptr<PluginModel> getPluginModel(engine::Engine& window, const std::string& id) {
  auto place = getLocationModel(window, kSettingsLocation);
  if (!place) return nullptr;
  for (const auto& [pluginId, model] : place->plugins()) {
    if (pluginId == id) return model;
  }
  return nullptr;
}

void clearPlugin(engine::Engine& window, const std::string& id) {
  // Places stay in the table even when emptied, so a view holding one sees the plug-in's controls
  // come back.
  for (auto& [location, place] : tables(window).locationModels) place->remove(id);
}

}  // namespace model

PluginItem::PluginItem(engine::Engine& window, std::string pluginId, std::string peerId,
                       std::shared_ptr<models::FFI> session, std::string location,
                       std::shared_ptr<PluginModel> pluginModel, std::optional<MenuEntryMakers> menu)
    : window_(window), pluginId_(std::move(pluginId)), peerId_(std::move(peerId)), location_(std::move(location)) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Menu entries belong to a session's toolbar: without a session the item stays an empty box.
  const bool shown = !menu || session;
  column->addWidget(new engine::ReactiveView([this, pluginModel, shown, menu](engine::ViewBuilder& ui) {
    if (!shown) return;
    int place = 0;
    for (const UiType& description : pluginModel->uiList()) {
      // The position keeps view keys apart and counts skipped controls too: the second control,
      // with key "mute", is "1/mute". Replacing a description in place leaves its position, and so
      // its view key, unchanged.
      const std::string key = std::to_string(place++) + "/" + description.key;
      const QString text = QString::fromStdString(description.text);
      const std::string k = description.key;
      if (description.kind == UiType::Kind::button) {
        QWidget* button = nullptr;
        if (menu) {
          button = ui.make(key + "/menu", [this, &menu, text, k] {
            return menu->button(text, [this, k] { sendEvent(k, ""); });
          });
        } else {
          auto plain = ui.add<QPushButton>(key, [this, k](QPushButton* b) {
            QObject::connect(b, &QPushButton::clicked, b, [this, k] { sendEvent(k, ""); });
          });
          plain->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
          plain->setText(text);
          button = plain;
        }
        button->setObjectName(QString::fromStdString("pluginButton:" + description.key));
        continue;
      }
      const std::optional<std::string> value = getOption(description.key);
      // Without a value the check box is left out. getOption has already registered this view with
      // the option's model, so an option event can still bring the row in.
      if (!value) continue;
      const bool on = configItemIsTrue(*value);
      QWidget* check = nullptr;
      if (menu) {
        // Made again when the value changes: the entry shows the value it was made with.
        check = ui.make(key + (on ? "/on" : "/off"), [this, &menu, text, k, on] {
          return menu->check(text, on, [this, k](std::optional<bool> state) {
            // A change reported without a state sends nothing.
            if (state) sendEvent(k, *state ? "1" : "0");
          });
        });
      } else {
        auto row = ui.make(key, [this, k] {
          return new CheckRow([this, k] {
            // The row is kept while its value changes, so the state is read at the click, not
            // captured when the row was made. A value that cannot be read counts as off, and the
            // click sends "1".
            const std::optional<std::string> current = getOption(k);
            sendEvent(k, current && configItemIsTrue(*current) ? "0" : "1");
          });
        });
        row->box->setChecked(on);
        row->label->setText(QString::fromStdString(common::translate(window_, description.text)));
        check = row;
      }
      check->setObjectName(QString::fromStdString("pluginCheck:" + description.key));
    }
  }));
}

// Asks the table first, then the core. The core's answer is not stored, so each build asks again
// until an option event has set a value, which then wins. An error from the core is logged and
// becomes no value.
std::optional<std::string> PluginItem::getOption(const std::string& key) {
  auto option = model::getOptionModel(window_, location_, pluginId_, peerId_, key);
  if (const auto& value = option->value()) return value;
  auto& core = models::platformFFI(window_).ffiBind();
  try {
    // An empty peer id selects the option shared by all sessions.
    return peerId_.empty() ? core.pluginGetSharedOption(pluginId_, key)
                           : core.pluginGetSessionOption(pluginId_, peerId_, key);
  } catch (const std::exception& error) {
    qDebug().noquote() << QString("Failed to get option \"%1\", %2").arg(QString::fromStdString(key), QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

void PluginItem::sendEvent(const std::string& key, const std::string& value) {
  auto plugin = PluginManager::instance(window_).getPlugin(pluginId_);
  // The name stays empty when the manager does not know the plug-in; the message still goes out
  // under its id.
  MsgFromUi message{pluginId_, plugin ? plugin->meta.name : std::string(), location_, key, value, ""};
  engine::spawn(models::platformFFI(window_).ffiBind().pluginEvent(pluginId_, peerId_, message.toBytes()));
}

LocationItem::LocationItem(engine::Engine& window, std::string peerId, std::shared_ptr<models::FFI> session,
                           std::string location, std::shared_ptr<LocationModel> locationModel,
                           std::optional<MenuEntryMakers> menu) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The view's function runs after this constructor has returned, so it holds a pointer to the
  // window, which must outlive the item.
  engine::Engine* w = &window;
  column->addWidget(new engine::ReactiveView(
      [w, peerId = std::move(peerId), session = std::move(session), location = std::move(location), locationModel,
       menu = std::move(menu)](engine::ViewBuilder& ui) {
        for (const auto& [pluginId, pluginModel] : locationModel->plugins()) {
          // A plug-in cleared and described again has a new model: a new item follows it.
          const engine::Key key(pluginId + "/" + std::to_string(reinterpret_cast<uintptr_t>(pluginModel.get())));
          ui.make(key, [&] {
            return new PluginItem(*w, pluginId, peerId, session, location, pluginModel, menu);
          });
        }
      }));
}

QWidget* LocationItem::createLocationItem(engine::Engine& window, const std::string& peerId,
                                          std::shared_ptr<models::FFI> session, MenuEntryMakers menu) {
  auto place = model::getLocationModel(window, kToolbarDisplayLocation);
  // This box has no view of its own and stays empty; once the place exists, the caller has to ask
  // again to get its controls.
  if (!place) return new QWidget;
  return new LocationItem(window, peerId, std::move(session), kToolbarDisplayLocation, place, std::move(menu));
}

}  // namespace plugin
