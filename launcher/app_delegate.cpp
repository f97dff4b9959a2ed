/*
 * Passes an open request to the core only once launching has finished, and keeps the program
 * running when its last window closes.
 */
#include "app_delegate.h"

#include "core_entries.h"

namespace launcher {

void AppDelegate::applicationDidFinishLaunching() {
  launched_ = true;
  appkit::Application::shared().activateIgnoringOtherApps();
}

bool AppDelegate::applicationShouldOpenUntitledFile(appkit::Application&) {
  if (launched_) callOpenUntitledFile();
  return true;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(appkit::Application&) { return false; }

}  // namespace launcher
