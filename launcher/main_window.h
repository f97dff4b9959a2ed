#pragma once
// The main window: calls the core's entry, then hosts the UI engine with its host channel and plug-ins,
// and arranges the same for every sub-window.
#include <memory>

#include "appkit/window.h"
#include "engine/view_controller.h"

namespace launcher {

class MainWindow : public appkit::Window {
 public:
  explicit MainWindow(const QRect& contentRect) : appkit::Window(contentRect) {}
  ~MainWindow() override;

  void awakeFromNib() override;
  void order(appkit::OrderingMode mode, int relativeTo) override;

  engine::ViewController* contentViewController() const { return controller_.get(); }

 private:
  std::unique_ptr<engine::ViewController> controller_;
};

}  // namespace launcher
