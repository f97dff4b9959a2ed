#pragma once
// A window as the launcher hosts it (host channel and plug-ins), running App with given launch arguments,
// with the later parts' services replaced by recorders; and the stand-in core's call record.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "appkit/window.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "main/startup_services.h"
#include "qt_test_support.h"

namespace shell_test {

namespace control = kestrio::standin::control;

struct Recorder {
  // "name@n": the service ran after the core's first n calls.
  std::vector<std::string> services;
  nlohmann::json sessionParams;
  std::string sessionAppType;
  bool handleLink = false;
  bool cmHiddenAtStart = false;

  void record(const std::string& name);
  bool saw(const std::string& name) const;
};

struct ShellWindow {
  std::unique_ptr<engine::ViewController> controller;
  std::unique_ptr<appkit::Window> window;
  engine::Engine& engine() { return controller->engine(); }
  ~ShellWindow();
};

// Makes the window; App starts on the next loop turn with the recorders in place.
std::unique_ptr<ShellWindow> startWindow(const QStringList& args, Recorder& recorder);

// An engine whose core binding is ready, without any window start-up.
std::unique_ptr<engine::ViewController> boundEngine(const std::string& appType = "main");

// The core's operations so far, by name.
std::vector<std::string> coreCallNames();
std::vector<nlohmann::json> argsOf(const std::string& operation);

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { control::reset(); }
  void TearDown() override { control::reset(); }
};

}  // namespace shell_test
