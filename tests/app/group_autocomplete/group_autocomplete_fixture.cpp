/*
 * Prepares the data and the time the group and suggestion tests work with. Users and devices are
 * put on the test's account server first, and a pull then brings them into the group model. The
 * waits run the event loop until the models have answered, and the clock moves only when a test
 * says so.
 */
#include "group_autocomplete_fixture.h"

#include <QApplication>

#include "models/peer_model.h"

namespace group_autocomplete_test {

ordered_json device(const std::string& id, const std::string& owner, const std::string& group,
                    const std::string& hostname) {
  return {{"id", id}, {"user_name", owner}, {"device_group_name", group},
          {"info", {{"device_name", hostname}, {"username", ""}, {"os", "Linux"}}}};
}

void SignedInTest::addUser(const std::string& name, const std::string& displayName) {
  account_test::SeedUser seeded = account_fixture::seededUser(name);
  seeded.displayName = displayName;
  server_->addUser(seeded);
}

void SignedInTest::pullGroup() {
  run(group().pull());
  ASSERT_TRUE(group().pulledOnce);
  test_support::pumpFor(std::chrono::milliseconds(20));
}

void SignedInTest::loadingCoreLists(const std::function<void()>& start) {
  using peers_test::control::callsOf;
  // Counts and listeners are in place before start runs, so no early answer is missed. If start
  // asks for nothing, the wait ends at once.
  const size_t recentAsks = callsOf("main_load_recent_peers").size();
  const size_t lanAsks = callsOf("main_load_lan_peers").size();
  int recentLoads = 0;
  int lanLoads = 0;
  engine::Subscription recent = ffi().recentPeersModel->listen([&] { ++recentLoads; });
  engine::Subscription lan = ffi().lanPeersModel->listen([&] { ++lanLoads; });
  start();
  const bool recentAsked = callsOf("main_load_recent_peers").size() > recentAsks;
  const bool lanAsked = callsOf("main_load_lan_peers").size() > lanAsks;
  // A list that a test fills must not be emptied afterwards by the core's late answer.
  EXPECT_TRUE(test_support::pumpUntil([&] { return (!recentAsked || recentLoads > 0) && (!lanAsked || lanLoads > 0); }))
      << "the core's lists did not come";
}

void SignedInTest::advance(std::chrono::milliseconds by) {
  for (auto step = std::chrono::milliseconds(0); step < by;) {
    // The last step is the rest: 199 ms are nineteen steps of 10 and one of 9.
    const auto next = std::min(by - step, std::chrono::milliseconds(10));
    clock_->advance(next);
    step += next;
    QApplication::processEvents();
  }
}

}  // namespace group_autocomplete_test
