/*
 * Drives account tests in real time and on a manual clock at once: the wait loop processes Qt
 * events and moves the clock until a condition holds. The fixture builds the server, clock and
 * window in that order, then points the window's core at the server through run, which relies on
 * that same loop.
 */
#include "account_fixture.h"

#include <QApplication>
#include <QThread>

#include "models/platform_model.h"

namespace account_fixture {

std::string routeName(const ::testing::TestParamInfo<Route>& info) {
  return info.param == Route::core ? "CoreRoute" : "UiClient";
}

bool waitFor(const std::function<bool()>& done) { return waitLongFor(done, std::chrono::seconds(10)); }

bool waitLongFor(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    // A pass costs little real time, so a 30 s timer on the manual clock falls due after 300
    // passes, well within the bound.
    if (engine::ManualClock* clock = engine::ManualClock::active()) clock->advance(std::chrono::milliseconds(100));
    QThread::usleep(500);
  }
  return true;
}

void AccountTest::SetUp() {
  control::reset();
  server_ = std::make_unique<account_test::AccountServer>();
  clock_ = std::make_unique<engine::ManualClock>();
  window_ = toolkit_test::makeWindow();
  run(models::platformFFI(window()).ffiBind().mainSetOption("api-server", server_->url()));
}

void AccountTest::TearDown() {
  // The window goes first, and settling lets its leftover work finish while the clock and server
  // still exist.
  window_.reset();
  toolkit_test::settle();
  clock_.reset();
  server_.reset();
  control::reset();
}

void AccountTest::useRoute(Route route) { setLocalOption("enable-ui-http-on-core", route == Route::core ? "" : "N"); }

std::string AccountTest::localOption(const std::string& key) {
  return models::platformFFI(window()).ffiBind().mainGetLocalOption(key);
}

void AccountTest::setLocalOption(const std::string& key, const std::string& value) {
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption(key, value));
}

// The password follows from the name, so a test can sign in as "ada" with "pw-ada" without keeping
// the record.
account_test::SeedUser seededUser(const std::string& name, account_test::SecondStep step) {
  account_test::SeedUser user;
  user.name = name;
  user.password = "pw-" + name;
  user.displayName = "User " + name;
  user.email = name + "@example.net";
  user.secondStep = step;
  user.code = "123456";
  return user;
}

}  // namespace account_fixture
