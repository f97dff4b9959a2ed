#pragma once
// The entries plug-ins registered for the home page, by title, in registration order.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace plugin {

class PluginUiManager : public engine::ChangeNotifier {
 public:
  using MakeView = std::function<QWidget*()>;
  struct Entry {
    std::string title;
    MakeView makeView;
    int revision = 0;  // counts replacements, so a view made from an older entry is not kept
  };

  // The window's one instance.
  static PluginUiManager& instance(engine::Engine& window);

  // Stores the view under the title; an entry of the same title is replaced where it stands.
  void registerEntry(const std::string& title, MakeView makeView);
  const std::vector<Entry>& entries() const {
    reportRead();
    return entries_;
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace plugin
