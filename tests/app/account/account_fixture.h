#pragma once
// A window on the stand-in core signed out at a local account server on loopback, under a manual clock, with
// the request path on the core route (the option unset) or on the UI client ("enable-ui-http-on-core" "N").
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <source_location>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "account_server.h"
#include "engine/manual_clock.h"
#include "qt_test_support.h"
#include "libkestrio/test_control.h"
#include "toolkit_fixture.h"

namespace account_fixture {

namespace control = kestrio::standin::control;
using Json = nlohmann::ordered_json;

enum class Route { core, uiClient };
std::string routeName(const ::testing::TestParamInfo<Route>& info);

// Runs the loop, moving the manual clock on by 100 ms at a time, until done() or 10 s of real time.
bool waitFor(const std::function<bool()>& done);
// The same for work of many steps (a thousand requests), until done() or the bound of real time.
bool waitLongFor(const std::function<bool()>& done, std::chrono::seconds bound);

// Runs the task to its end with waitFor; throws the error it ends by.
template <typename T>
auto run(QCoro::Task<T> task, std::source_location caller = std::source_location::current()) {
  return test_support::runTask(std::move(task), &waitFor, caller);
}
// The same with waitLongFor.
template <typename T>
auto runLong(QCoro::Task<T> task, std::chrono::seconds bound, std::source_location caller = std::source_location::current()) {
  return test_support::runTask(
      std::move(task), [bound](const std::function<bool()>& done) { return waitLongFor(done, bound); }, caller);
}

// The visible widget of type W with the object name under root.
template <typename W>
W* findNamed(QWidget* root, const QString& name) {
  for (W* w : root->findChildren<W*>(name)) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sends requests by the route; the core route is the default.
  void useRoute(Route route);
  engine::Engine& window() { return window_->engine(); }
  QWidget* view() { return window_->view(); }
  std::string localOption(const std::string& key);
  void setLocalOption(const std::string& key, const std::string& value);

  std::unique_ptr<account_test::AccountServer> server_;
  std::unique_ptr<engine::ManualClock> clock_;
  std::unique_ptr<toolkit_test::ToolkitWindow> window_;
};

// The same, once per route.
class AccountRouteTest : public AccountTest, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    useRoute(GetParam());
  }
};

account_test::SeedUser seededUser(const std::string& name, account_test::SecondStep step = account_test::SecondStep::none);

}  // namespace account_fixture
