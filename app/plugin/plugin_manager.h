#pragma once
// The window's list of the core's plug-ins, fed by "plugin_manager" events (the list, and the outcome of
// installs and uninstalls), and the plug-in events that ask for a session message box.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace plugin {

struct Meta {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
};

class PluginInfo : public engine::ChangeNotifier {
 public:
  PluginInfo(Meta meta, std::string installedVersion) : meta(std::move(meta)), installedVersion(std::move(installedVersion)) {}

  Meta meta;
  std::string installedVersion;  // empty when not installed

  bool installed() const { return !installedVersion.empty(); }
  bool needUpdate() const { return installed() && installedVersion != meta.version; }
  // "finished" or an empty message: installed at the listed version; any other message changes nothing.
  void setInstall(const std::string& message);
  // An empty message: uninstalled; any other message changes nothing.
  void setUninstall(const std::string& message);
  // Read inside a view's builder: the view rebuilds when the plug-in notifies.
  const PluginInfo& watched() const {
    reportRead();
    return *this;
  }
};

class PluginManager : public engine::ChangeNotifier {
 public:
  // The window's one instance.
  static PluginManager& instance(engine::Engine& window);

  // The "plugin_manager" event.
  void handleEvent(const nlohmann::json& event);
  // The first listed plug-in of that id, or null.
  std::shared_ptr<PluginInfo> getPlugin(const std::string& id) const;
  const std::vector<std::shared_ptr<PluginInfo>>& plugins() const {
    reportRead();
    return plugins_;
  }

 private:
  void handlePluginList(const std::string& text);
  void handlePluginInstall(const std::string& id, const std::string& message);
  void handlePluginUninstall(const std::string& id, const std::string& message);
  // Installed plug-ins first; the list's order within each group.
  void sortPlugins();

  std::vector<std::shared_ptr<PluginInfo>> plugins_;
};

namespace event {
// The "plugin_event" event: a content of kind "MsgBox" runs the action with its message box.
void handlePluginEvent(const nlohmann::json& event, const std::function<void(const nlohmann::json&)>& msgBox);
}  // namespace event

}  // namespace plugin
