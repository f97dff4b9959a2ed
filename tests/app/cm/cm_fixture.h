#pragma once
// The connection-manager window on an engine bound as "cm", with the host side playing its incoming
// connections over the real "_cm" socket, and the engine's timers on the manual clock.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include "cm_host_side.h"
#include "engine/manual_clock.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "models/server_model.h"
#include "qt_test_support.h"

namespace cm_test {

namespace control = kestrio::standin::control;

class CmPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  engine::Engine& window() { return controller_->engine(); }
  models::ServerModel& serverModel();
  // Opens a client's connection and waits until its tab is there.
  std::shared_ptr<HostConnection> connect(const data::Login& login);
  // Runs the loop, moving the manual clock on by 10 ms a turn once the core has answered, until done() (at most
  // 10 s of real time, spent only when the wait fails: a loaded machine may answer late).
  bool settle(const std::function<bool()>& done);
  // The same for a span of real time, waiting for nothing.
  void settleFor(std::chrono::milliseconds span);
  bool settleWithin(const std::function<bool()>& done, std::chrono::milliseconds bound);
  // settle as the wait of test_support::runTask.
  test_support::Wait settling() {
    return [this](const std::function<bool()>& done) { return settle(done); };
  }
  // A shown button of the page with that text, or null.
  QPushButton* button(const std::string& text);
  // Whether a label of the page shows the text.
  bool shows(const std::string& text);
  // The message of kind T the host received on the connection, waiting (with the clock moving) until it came.
  template <typename T>
  std::optional<T> received(HostConnection& host) {
    std::optional<T> found;
    settle([&] {
      if (!found) found = host.take<T>();
      return found.has_value();
    });
    return found;
  }

  // The page runs in the window's shell, as the window's start puts it there, which gives it the look's colours.
  bool inShell_ = false;
  std::string appName_ = uniqueAppName();
  std::unique_ptr<engine::ManualClock> clock_;
  std::unique_ptr<HostSide> host_;
  std::unique_ptr<engine::ViewController> controller_;
  std::unique_ptr<QWidget> page_;
};

}  // namespace cm_test
