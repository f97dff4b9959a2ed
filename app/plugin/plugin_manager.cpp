/*
 * Turns plug-in manager events into a window's plug-in list and tells listeners of changes. A list
 * event replaces all entries; an install or uninstall event finds one entry by id, updates it in
 * place and partitions the list again. The changed entry notifies its own listeners before the
 * list notifies its own, so a view can watch either. Message-box requests from plug-in events are
 * decoded separately and touch no list state.
 */
#include "plugin/plugin_manager.h"

#include <QDebug>
#include <algorithm>
#include <optional>

#include "engine/engine.h"

namespace plugin {
namespace {

struct ManagerHolder {
  PluginManager manager;
};

void log(const std::string& text) { qDebug().noquote() << QString::fromStdString(text); }

// A string comes back without its quotes, anything else as JSON text, so a list sent as an array
// and one sent as a string holding that array parse alike.
std::string text(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A required text; throws when it is missing or not a text.
std::string required(const nlohmann::json& object, const char* key) { return object.at(key).get<std::string>(); }

// An optional text: empty when absent; throws when present but not a text.
std::string optional(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? std::string() : it->get<std::string>();
}

// One list entry; none without "source" or "meta". Throws on a bad field, which ends the list there.
std::shared_ptr<PluginInfo> pluginFromEvent(const nlohmann::json& entry) {
  if (!entry.contains("source") || !entry.contains("meta")) return nullptr;
  const nlohmann::json& source = entry.at("source");
  (void)required(source, "name");
  (void)optional(source, "url");
  (void)optional(source, "description");
  const nlohmann::json& meta = entry.at("meta");
  Meta m{required(meta, "id"), required(meta, "name"), required(meta, "version"), optional(meta, "description"),
         required(meta, "author")};
  // Read only for the type check: a "home" of 5 throws although the value is not kept.
  for (const char* key : {"home", "license", "source"}) (void)optional(meta, key);
  // Required even for a plug-in that is not installed, which sends an empty text here.
  const std::string installed = required(entry, "installed_version");
  (void)optional(entry, "invalid_reason");
  return std::make_shared<PluginInfo>(std::move(m), installed);
}

}  // namespace

void PluginInfo::setInstall(const std::string& message) {
  if (message.empty() || message == "finished") installedVersion = meta.version;
  // Runs for every message, so watchers are told even when the version stayed as it was.
  notifyListeners();
}

void PluginInfo::setUninstall(const std::string& message) {
  if (message.empty()) installedVersion.clear();
  notifyListeners();
}

PluginManager& PluginManager::instance(engine::Engine& window) { return window.global<ManagerHolder>().manager; }

void PluginManager::handleEvent(const nlohmann::json& event) {
  if (event.contains("plugin_list")) {
    handlePluginList(text(event.at("plugin_list")));
  } else if (event.contains("plugin_install") && event.contains("id")) {
    handlePluginInstall(text(event.at("id")), text(event.at("plugin_install")));
  } else if (event.contains("plugin_uninstall") && event.contains("id")) {
    handlePluginUninstall(text(event.at("id")), text(event.at("plugin_uninstall")));
  } else {
    log("Failed to handle manager event: " + event.dump());
  }
}

std::shared_ptr<PluginInfo> PluginManager::getPlugin(const std::string& id) const {
  // Ids are not made unique on loading: of two entries with one id, sorting puts an installed one
  // first, and it gets the messages.
  for (const auto& plugin : plugins_) {
    if (plugin->meta.id == id) return plugin;
  }
  return nullptr;
}

void PluginManager::handlePluginList(const std::string& listText) {
  // Cleared before parsing, so unreadable text leaves an empty list; a bad entry leaves those read
  // before it. Listeners are notified either way.
  plugins_.clear();
  try {
    const nlohmann::json list = nlohmann::json::parse(listText);
    for (const nlohmann::json& entry : list.get_ref<const nlohmann::json::array_t&>()) {
      if (auto plugin = pluginFromEvent(entry)) plugins_.push_back(std::move(plugin));
    }
  } catch (const std::exception& error) {
    log(std::string("Failed to decode ") + error.what() + ",  plugin list '" + listText + "'");
  }
  sortPlugins();
  notifyListeners();
}

void PluginManager::handlePluginInstall(const std::string& id, const std::string& message) {
  log("Plugin '" + id + "' install msg " + message);
  auto plugin = getPlugin(id);
  if (!plugin) return;
  plugin->setInstall(message);
  // The entry may have changed group: with A installed and B, C not, installing C turns A, B, C
  // into A, C, B.
  sortPlugins();
  notifyListeners();
}

void PluginManager::handlePluginUninstall(const std::string& id, const std::string& message) {
  log("Plugin '" + id + "' uninstall msg " + message);
  auto plugin = getPlugin(id);
  if (!plugin) return;
  plugin->setUninstall(message);
  sortPlugins();
  notifyListeners();
}

void PluginManager::sortPlugins() {
  std::stable_partition(plugins_.begin(), plugins_.end(), [](const auto& plugin) { return plugin->installed(); });
}

namespace event {

void handlePluginEvent(const nlohmann::json& event, const std::function<void(const nlohmann::json&)>& msgBox) {
  const std::string content = event.contains("content") ? text(event.at("content")) : std::string();
  std::optional<nlohmann::json> decoded;
  try {
    decoded = nlohmann::json::parse(content);
  } catch (const std::exception& error) {
    log(std::string("Json decode plugin event content failed: ") + error.what() + ", " + content);
  }
  // Missing content was parsed as an empty text, which fails, so it ends here too.
  if (!decoded || !decoded->is_object()) return;
  auto kind = decoded->find("t");
  if (kind != decoded->end() && *kind == "MsgBox" && decoded->contains("c")) msgBox(decoded->at("c"));
}

}  // namespace event
}  // namespace plugin
