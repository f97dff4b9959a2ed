/*
 * Keeps one entry per title and notifies listeners on each registration.
 */
#include "plugin/plugin_ui_manager.h"

#include "engine/engine.h"

namespace plugin {

PluginUiManager& PluginUiManager::instance(engine::Engine& window) { return window.global<PluginUiManager>(); }

void PluginUiManager::registerEntry(const std::string& title, MakeView makeView) {
  for (Entry& entry : entries_) {
    if (entry.title == title) {
      entry.makeView = std::move(makeView);
      // Replacing keeps the entry's position, so the changed number tells a new view from the old.
      ++entry.revision;
      notifyListeners();
      return;
    }
  }
  entries_.push_back({title, std::move(makeView)});
  notifyListeners();
}

}  // namespace plugin
