#pragma once
// Plug-in controls: the descriptions the core sends per place and plug-in ("plugin_reload"), the values of
// their check boxes ("plugin_option"), the views of one place, and the message a click sends back.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace plugin {

inline constexpr const char* kSettingsLocation = "host|main|settings|plugin";
inline constexpr const char* kToolbarDisplayLocation = "client|remote|toolbar|display";

// One control description.
struct UiType {
  enum class Kind { button, checkbox } kind = Kind::button;
  std::string key;
  std::string text;
  bool operator==(const UiType&) const = default;
};

class PluginModel : public engine::ChangeNotifier {
 public:
  // Each description replaces the one of its key in place, or is appended.
  void add(const std::vector<UiType>& descriptions);
  const std::vector<UiType>& uiList() const {
    reportRead();
    return uiList_;
  }
  bool isEmpty() const { return uiList_.empty(); }

 private:
  std::vector<UiType> uiList_;
};

class LocationModel : public engine::ChangeNotifier {
 public:
  void add(const std::string& id, const std::vector<UiType>& descriptions);
  // In the order the plug-ins first came.
  const std::vector<std::pair<std::string, std::shared_ptr<PluginModel>>>& plugins() const {
    reportRead();
    return plugins_;
  }
  bool isEmpty() const { return plugins_.empty(); }
  void remove(const std::string& id);

 private:
  std::vector<std::pair<std::string, std::shared_ptr<PluginModel>>> plugins_;
};

class OptionModel : public engine::ChangeNotifier {
 public:
  const std::optional<std::string>& value() const {
    reportRead();
    return value_;
  }
  void setValue(std::string value) {
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  std::optional<std::string> value_;
};

// The message a click sends to the plug-in, written in this key order.
struct MsgFromUi {
  std::string id;
  std::string name;
  std::string location;
  std::string key;
  std::string value;
  std::string action;

  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  // The UTF-8 bytes of the JSON text.
  std::vector<uint8_t> toBytes() const;
};

// A check box value is on exactly for "1".
bool configItemIsTrue(const std::string& value);

namespace desc_ui {
void handleReloading(engine::Engine& window, const nlohmann::json& event);
void handleOption(engine::Engine& window, const nlohmann::json& event);
}  // namespace desc_ui

namespace model {
void addLocationUi(engine::Engine& window, const std::string& location, const std::string& id,
                   const std::vector<UiType>& descriptions);
void updateOption(engine::Engine& window, const std::string& location, const std::string& id, const std::string& peer,
                  const std::string& key, const std::string& value);
std::shared_ptr<OptionModel> getOptionModel(engine::Engine& window, const std::string& location, const std::string& id,
                                            const std::string& peer, const std::string& key);
// The place's model, or null.
std::shared_ptr<LocationModel> getLocationModel(engine::Engine& window, const std::string& location);
// The plug-in's model in the settings, or null.
std::shared_ptr<PluginModel> getPluginModel(engine::Engine& window, const std::string& id);
// Removes the plug-in's controls from every place.
void clearPlugin(engine::Engine& window, const std::string& id);
}  // namespace model

// How a session's toolbar makes its menu entries; the toolbar gives them when it builds its place.
struct MenuEntryMakers {
  std::function<QWidget*(const QString& text, std::function<void()> onPressed)> button;
  std::function<QWidget*(const QString& text, bool on, std::function<void(std::optional<bool>)> onChanged)> check;
};

// The controls of one plug-in at one place. Without menu makers (the settings): text buttons and check-box
// rows with translated labels; with them (the toolbar): menu entries, shown only with a session. A click sends
// the plug-in a message; what a check box shows changes only by the core's answer.
class PluginItem : public QWidget {
 public:
  PluginItem(engine::Engine& window, std::string pluginId, std::string peerId, std::shared_ptr<models::FFI> session,
             std::string location, std::shared_ptr<PluginModel> pluginModel, std::optional<MenuEntryMakers> menu);

 private:
  std::optional<std::string> getOption(const std::string& key);
  void sendEvent(const std::string& key, const std::string& value);

  engine::Engine& window_;
  std::string pluginId_;
  std::string peerId_;
  std::string location_;
};

// The controls of every plug-in at one place, in the order the plug-ins came.
class LocationItem : public QWidget {
 public:
  LocationItem(engine::Engine& window, std::string peerId, std::shared_ptr<models::FFI> session, std::string location,
               std::shared_ptr<LocationModel> locationModel, std::optional<MenuEntryMakers> menu);
  // The toolbar's block for a session's Display menu; an empty box while that place has no controls.
  static QWidget* createLocationItem(engine::Engine& window, const std::string& peerId,
                                     std::shared_ptr<models::FFI> session, MenuEntryMakers menu);
};

}  // namespace plugin
