#pragma once
// Multi-window manager: creates sub-windows, each with its own view controller and engine, addresses every
// window by id (0 is the main window) and carries calls between windows by id, method and argument.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "engine/plugins/channel_plugin.h"
#include "engine/view_controller.h"

namespace engine {

class MultiWindowPlugin : public Plugin {
 public:
  static constexpr const char* kName = "MultiWindowPlugin";
  using WindowCreatedCallback = std::function<void(ViewController&)>;

  explicit MultiWindowPlugin(PluginRegistrar& registrar);
  ~MultiWindowPlugin() override;

  // Called with each sub-window's view controller before its App starts.
  static void setOnWindowCreatedCallback(WindowCreatedCallback callback);

  // The view controller of a window; null when there is none with that id.
  static ViewController* controllerOf(int64_t windowId);
  static std::vector<int64_t> subWindowIds();

 private:
  ViewController& controller_;
};

}  // namespace engine
