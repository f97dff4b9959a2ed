#pragma once
// What a plug-in gets from the view controller it is registered with.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"

namespace engine {

class ViewController;

class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  PluginRegistrar(ViewController& controller, std::string name) : controller_(controller), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  MessengerEnd& messenger();
  // The engine's view; null when the controller has none.
  QWidget* view() const;
  ViewController& controller() { return controller_; }
  // The registrar keeps the plug-in for the life of the view controller.
  void addPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

 private:
  ViewController& controller_;
  std::string name_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace engine
