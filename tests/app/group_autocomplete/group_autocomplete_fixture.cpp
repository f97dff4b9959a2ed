#include "group_autocomplete_fixture.h"

#include <QApplication>

#include "common/common.h"
#include "models/platform_model.h"

namespace group_autocomplete_test {

ordered_json device(const std::string& id, const std::string& owner, const std::string& group,
                    const std::string& hostname) {
  return {{"id", id}, {"user_name", owner}, {"device_group_name", group},
          {"info", {{"device_name", hostname}, {"username", ""}, {"os", "Linux"}}}};
}

void SignedInTest::scriptBeforeStart() {
  clock_ = std::make_unique<engine::ManualClock>();
  server_ = std::make_unique<account_test::AccountServer>();
  books_ = std::make_unique<account_test::AddressBookServer>(*server_);
  addUser("ada", "Ada");
}

void SignedInTest::SetUp() {
  PeersTest::SetUp();
  auto& core = models::platformFFI(window()).ffiBind();
  run(core.mainSetOption("api-server", server_->url()));
  run(core.mainSetLocalOption("access_token", server_->issueToken("ada")));
  run(core.mainSetLocalOption("enable-ui-http-on-core", "N"));
  user().userName.set("ada");
}

void SignedInTest::TearDown() {
  // No request may be served once the book routes are gone.
  server_->http().stop();
  PeersTest::TearDown();
  clock_.reset();
  books_.reset();
  server_.reset();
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
    const auto next = std::min(by - step, std::chrono::milliseconds(10));
    clock_->advance(next);
    step += next;
    QApplication::processEvents();
  }
}

std::string SignedInTest::tr(const std::string& key) { return common::translate(window(), key); }

}  // namespace group_autocomplete_test
