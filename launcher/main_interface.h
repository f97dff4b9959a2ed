#pragma once
// The main interface file's part: the delegate and the main window with its initial frame.
#include "appkit/application.h"

namespace launcher {
class AppDelegate;
class MainWindow;

struct MainInterface {
  AppDelegate* delegate;
  MainWindow* window;
};

inline constexpr int kInitialWidth = 1000;
inline constexpr int kInitialHeight = 700;

// Makes the delegate and the main window (visible at launch), and wakes the window.
MainInterface loadMainInterface(appkit::Application& application);
}  // namespace launcher
