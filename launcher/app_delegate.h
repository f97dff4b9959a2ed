#pragma once
// The application delegate: marks the end of launching and passes reopen requests to the core after it.
#include "appkit/application.h"

namespace launcher {

class AppDelegate : public appkit::ApplicationDelegate {
 public:
  AppDelegate() = default;
  bool launched() const { return launched_; }

  void applicationDidFinishLaunching() override;
  bool applicationShouldOpenUntitledFile(appkit::Application& application) override;
  bool applicationShouldTerminateAfterLastWindowClosed(appkit::Application& application) override;

 private:
  bool launched_ = false;
};

}  // namespace launcher
