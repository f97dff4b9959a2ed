#pragma once
// Real window engines in one process: a main window running App with given launch arguments, and every
// sub-window the multi-window plug-in makes, each running App's main with "multi_window". The host channel
// records what reaches the launcher; the session pages record the calls they get; logs are kept.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "appkit/window.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "qt_test_support.h"
#include "utils/multi_window_manager.h"

namespace windows_test {

namespace control = kestrio::standin::control;

struct SessionCall {
  int64_t windowId;
  std::string method;
  std::string argument;  // a text argument as it came, else its JSON
};

class Windows {
 public:
  explicit Windows(const QStringList& mainArgs);
  ~Windows();

  engine::Engine& main() { return controller_->engine(); }
  QWidget& mainWindow() { return *window_; }
  engine::Engine* sub(int64_t id);
  QWidget* subWindow(int64_t id);
  // The window arguments a sub-window was started with.
  nlohmann::json subParams(int64_t id);

  // Runs the loop until done() (bounded).
  static bool waitFor(const std::function<bool()>& done);
  // Until the main window's start-up is through and its handler answers.
  bool waitForStart();
  // Until the sub-window shows and its App has taken over its close button.
  bool waitForSub(int64_t id);

  std::vector<SessionCall> sessionCalls;
  std::vector<std::string> methodsTo(int64_t id) const;
  // Session pages answer as the placeholder does; when false they only record.
  bool sessionsAnswer = true;
  // Remote windows run the product's own remote screen instead of the recording page.
  bool realRemoteScreen = false;
  // Sub-windows whose start-up has restored their frame.
  std::vector<int64_t> restoredAtStart;
  // Host-channel calls of every window, with the engine clock's time in milliseconds.
  std::vector<std::pair<std::string, int64_t>> hostCalls;

 private:
  std::unique_ptr<engine::ViewController> controller_;
  std::unique_ptr<appkit::Window> window_;
};

// Keeps every Qt log line while it lives.
class QtLogCapture {
 public:
  QtLogCapture();
  ~QtLogCapture();
  QString text() const;
};

// Runs a task on the loop to its end (bounded); false, failing the test, when it did not end.
bool finish(QCoro::Task<> task, std::source_location caller = std::source_location::current());

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A started main window with no link; sessions open through its registry.
class MainWindowTest : public WindowsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  utils::KestrioMultiWindowManager& manager();
  void setTabs(bool on);
  // Opens a remote-desktop session through the registry and waits for its end.
  void openRemote(const std::string& peer);
  std::unique_ptr<Windows> windows;
};

// A frame as stored: reals and flags written as JSON.
std::string storedFrame(double width, double height, double left, double top, bool maximized = false);

// Where a window is, as the window plug-ins read and set it: the frame's position and the content's size.
QRect frameOf(const QWidget* window);

// The values of every set_local_ui_option call for the key, in order.
std::vector<std::string> localUiWrites(const std::string& key);

}  // namespace windows_test
