#pragma once
// A window bound to the stand-in core with session objects in it, a record of the UI's log lines and a
// helper that opens dialogs in a session's stack.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "qt_test_support.h"

namespace session_test {

namespace control = kestrio::standin::control;
using namespace std::chrono_literals;

using test_support::UiLog;

// Shows a dialog with the tag in the session's dialog stack; true while it is open.
std::function<bool()> showDialog(models::FFI& session, const std::string& tag);

std::string uuidText(const QUuid& id);
std::vector<std::string> callNames();
std::vector<nlohmann::json> argsOf(const std::string& operation);
// Runs the task to its end on the loop; fails the test on a time-out.
void run(QCoro::Task<> task, std::chrono::milliseconds limit = 3s,
         std::source_location caller = std::source_location::current());

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  engine::Engine& window() { return *window_; }
  engine::ViewController& controller() { return *controller_; }
  std::shared_ptr<models::FFI> newSession();
  // A started remote-desktop session with peer "123".
  std::shared_ptr<models::FFI> startedSession(models::StartOptions options = {});
  void push(const models::FFI& session, const kestrio::standin::SessionItem& item);
  // One 4-byte pixel per entry of the display's width x height.
  void holdFrame(const models::FFI& session, int display, int width, int height, uint8_t shade = 0x40);
  void setDisplays(models::FFI& session, std::vector<models::Display> displays);
  // Deletes the window (its engine) while the test may still hold its sessions.
  void closeWindow();

  // The window the sessions run in.
  engine::Engine* window_ = nullptr;

 private:
  std::unique_ptr<engine::ViewController> controller_;
};

}  // namespace session_test
