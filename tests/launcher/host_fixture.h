/*
 * Gives launcher tests a window with a working host channel and a blocking way to call it.
 * makeHostedWindow connects both directions: the launcher's handler for requests, and an App-side
 * handler that collects the onMouseDelta arguments. HostFixture restores the simulated system
 * before and after each test and switches relative mouse mode off at the end, because both are
 * shared by the whole process and outlive a window.
 */
#pragma once
// Engines with the host channel installed, each in a window of its own, and calls from their App side.
#include <QCursor>
#include <memory>
#include <vector>

#include "appkit/cursor.h"
#include "appkit/simulated_mac.h"
#include "engine/view_controller.h"
#include "host_channel.h"
#include "qt_test_support.h"
#include "relative_mouse_state.h"

namespace host_test {

struct HostedWindow {
  std::unique_ptr<engine::ViewController> controller;
  std::unique_ptr<appkit::Window> window;
  std::vector<engine::EncodableValue> deltas;  // onMouseDelta arguments received by App

  engine::Engine& engine() { return controller->engine(); }
};

inline std::unique_ptr<HostedWindow> makeHostedWindow() {
  auto hosted = std::make_unique<HostedWindow>();
  hosted->controller = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  hosted->window = std::make_unique<appkit::Window>(QRect(10, 10, 300, 200));
  hosted->window->setContentView(hosted->controller->view());
  launcher::installHostChannel(hosted->controller->registrarForPlugin(launcher::kHostRegistrarName),
                               hosted->window.get());
  // The handler keeps this plain pointer. The struct lives on the heap, so its address stays the
  // same when the unique_ptr is moved.
  HostedWindow* raw = hosted.get();
  engine::MethodChannel(raw->engine().appMessenger(), launcher::kHostChannelName)
      .setMethodCallHandler([raw](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method == "onMouseDelta") raw->deltas.push_back(call.arguments);
        result.success();
      });
  return hosted;
}

inline engine::MethodReply call(HostedWindow& w, const std::string& method, engine::EncodableValue args = {}) {
  std::optional<engine::MethodReply> reply;
  engine::MethodChannel(w.engine().appMessenger(), launcher::kHostChannelName)
      .invokeMethod(method, args, [&](engine::MethodReply r) { reply = r; });
  EXPECT_TRUE(test_support::pumpUntil([&] { return reply.has_value(); })) << method;
  // If no reply came, the failure is already recorded and the caller gets a default reply instead
  // of an empty optional.
  return reply.value_or(engine::MethodReply{});
}

// Resets the simulated system and the process's relative-mouse state.
class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ensureQtApp();
    resetSystem();
    hosted = makeHostedWindow();
  }
  void TearDown() override {
    // Runs before the system is reset, since switching the mode off can itself add association
    // calls and log lines.
    launcher::RelativeMouseState::shared()->disable();
    hosted.reset();
    resetSystem();
  }
  static void resetSystem() {
    auto& mac = appkit::simulatedMac();
    // Scripted results are used up one per association call; with none left, the calls succeed.
    mac.associationResults.clear();
    mac.associationCalls.clear();
    mac.mouseAndCursorAssociated = true;
    mac.failMonitorInstall = false;
    mac.failEventCreation = false;
    mac.noScreens = false;
    mac.audioAuthorization = appkit::AuthorizationStatus::authorized;
    mac.clearLog();
  }
  std::unique_ptr<HostedWindow> hosted;
};

}  // namespace host_test
