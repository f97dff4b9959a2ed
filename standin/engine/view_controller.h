#pragma once
// One window's view controller: it brings its own engine, which runs App with the window's launch arguments.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_entry.h"
#include "engine/engine.h"
#include "engine/plugin_registrar.h"

namespace engine {

class ViewController : public QObject {
 public:
  // The plain form runs App with the process's arguments (without the program's path).
  ViewController();
  // App's entry runs on the next loop turn, after the caller has registered its plug-ins.
  ViewController(QStringList arguments, AppEntry entry = lookupAppEntry());
  ~ViewController() override;

  Engine& engine() { return *engine_; }
  // The view to put into a window; it goes with the window that takes it.
  QWidget* view() const { return view_; }
  // The same name gives the same registrar.
  PluginRegistrar& registrarForPlugin(const std::string& name);
  std::vector<std::string> registeredPluginNames() const { return order_; }
  bool hasPlugin(const std::string& name) const { return registrars_.count(name) > 0; }

 private:
  std::unique_ptr<Engine> engine_;
  QPointer<QWidget> view_;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
  std::vector<std::string> order_;
};

}  // namespace engine
