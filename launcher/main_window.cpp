/*
 * Waking the window runs the core's entry, builds the engine, and only then installs the host
 * channel and plug-ins on it. A callback repeats the last two steps for sub-windows, and
 * destruction undoes this.
 */
#include "main_window.h"

#include "core_entries.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "generated_plugin_registrant.h"
#include "host_channel.h"

namespace launcher {

MainWindow::~MainWindow() {
  // The callback captures this window, so it is cleared before anything else is torn down.
  engine::MultiWindowPlugin::setOnWindowCreatedCallback(nullptr);
  // The view is a child of this window; it goes before the engine behind it.
  delete contentView();
  controller_.reset();
}

void MainWindow::awakeFromNib() {
  callCoreMain();
  controller_ = std::make_unique<engine::ViewController>();
  // The frame is saved and set again so that taking in the engine's view does not resize the
  // window.
  QRect frame = this->frame();
  setContentView(controller_->view());
  setFrame(frame, true);
  installHostChannel(controller_->registrarForPlugin(kHostRegistrarName), this);
  RegisterGeneratedPlugins(*controller_);
  engine::MultiWindowPlugin::setOnWindowCreatedCallback([this](engine::ViewController& controller) {
    installHostChannel(controller.registrarForPlugin(kHostRegistrarName), this);
    RegisterSubWindowPlugins(controller);
  });
  appkit::Window::awakeFromNib();
}

void MainWindow::order(appkit::OrderingMode mode, int relativeTo) {
  appkit::Window::order(mode, relativeTo);
  engine::WindowManagerPlugin::hiddenWindowAtLaunch(*this);
}

}  // namespace launcher
