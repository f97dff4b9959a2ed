// The group model against the local account server: the paged requests, the order and selection rules, the
// failures the pane shows and the sign-out on 401.
#include <gtest/gtest.h>

#include "address_book_fixture.h"

namespace {

using namespace address_book_test;
using Json = nlohmann::json;

class GroupModelTest : public AddressBookTest {
 protected:
  void addUsers(int count) {
    for (int i = 0; i < count; ++i) server_->addUser(seededUser("u" + std::to_string(i)));
  }
  // The status of 1 belongs to the server's record. It does not make the pulled peer online, as
  // the sorting case below checks.
  void device(const std::string& id) { books_->addDevice(Json{{"id", id}, {"info", {{"device_name", "h" + id}}}, {"status", 1}}); }
};

// The 249 added users and ada make 250, so the pages hold 100, 100 and 50, and the short third
// page ends the pull. The second page is checked in full because its number shows that the paging
// advances.
TEST_F(GroupModelTest, UsersArePagedWithOnlyTheAuthorizationHeader) {
  addUsers(249);
  run(group().pull());
  const auto pages = requestsTo("/api/users");
  ASSERT_EQ(pages.size(), 3u) << "250 users";
  EXPECT_EQ(pages[1].method, "GET");
  EXPECT_EQ(pages[1].target, "/api/users?current=2&pageSize=100&accessible=&status=1");
  EXPECT_EQ(pages[1].header("Authorization"), "Bearer " + token_);
  // A GET without a body must not announce a content type.
  EXPECT_FALSE(pages[1].header("Content-Type").has_value());
  EXPECT_EQ(requestsTo("/api/device-group/accessible")[0].target, "/api/device-group/accessible?current=1&pageSize=100");
  EXPECT_EQ(group().users.size(), 250u);
}

TEST_F(GroupModelTest, TheSignedInUserComesFirstAndGroupsAreSorted) {
  server_->addUser(seededUser("zed"));
  for (const char* name : {"beta", "Alpha", "alpha"}) books_->addDeviceGroup(name);
  device("1");
  device("2");
  // Neither a user nor a group has this name, so the pull has to clear the selection. "beta" below
  // is listed and must survive a forced pull.
  group().selectedAccessibleItemName.set("nobody");
  run(group().pull());
  ASSERT_EQ(group().users.size(), 2u);
  EXPECT_EQ(group().users[0].name, "ada");
  std::vector<std::string> groups;
  for (const auto& g : group().deviceGroups) groups.push_back(g.name);
  EXPECT_EQ(groups, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_EQ(group().selectedAccessibleItemName.get(), "") << "an unlisted selection is dropped";
  group().selectedAccessibleItemName.set("beta");
  (*group().peers)[1].online = true;
  run(group().pull(true));
  EXPECT_EQ(group().selectedAccessibleItemName.get(), "beta");
  ASSERT_EQ(group().peers->size(), 2u);
  EXPECT_FALSE((*group().peers)[0].online);
  EXPECT_TRUE((*group().peers)[1].online) << "a listed peer stays online";
  EXPECT_EQ(group().peersModel->peers().size(), 2u) << "the tab shows the devices";
  // Emptying the log first makes any request of the unforced pull visible.
  server_->http().clearLog();
  run(group().pull(false));
  EXPECT_TRUE(server_->http().log().empty()) << "an unforced pull after one does nothing";
}

// Only the disabled account empties the lists; the other failures keep what was pulled before.
// That case must stay last, since after it there would be nothing left for a keeping case to
// prove.
TEST_F(GroupModelTest, FailuresShowTheirTextAndKeepOrEmptyTheLists) {
  device("1");
  run(group().pull());
  ASSERT_EQ(group().peers->size(), 1u);
  struct Case {
    const char* name;
    HttpReply reply;
    std::string error;
    bool emptied;
  };
  const std::vector<Case> cases = {
      {"admin", HttpReply::json({{"error", "Admin required!"}}), tr("upgrade_kestrio_server_pro_to_{1.1.10}_tip"), false},
      {"502", HttpReply{.status = 502, .body = "bad gateway"}, "HTTP 502, Bad Gateway: bad gateway", false},
      {"disabled", HttpReply::json({{"error", "User disabled"}}), "User disabled", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->http().scriptNext("GET", "/api/users", {c.reply});
    run(group().pull(true));
    EXPECT_EQ(group().pullError.get(), tr("pull_group_failed_tip") + ": " + tr(c.error));
    EXPECT_EQ(group().peers->empty(), c.emptied);
    EXPECT_EQ(group().users.empty(), c.emptied);
  }
}

TEST_F(GroupModelTest, A401SignsOutAndClearsBothCaches) {
  // The clearing may have been called before this point, so the case waits for the count to rise
  // above this one instead of for a first call.
  const size_t clears = control::callsOf("main_clear_ab").size();
  server_->http().scriptNext("GET", "/api/peers", {HttpReply::json({{"error", "Invalid token"}}, 401)});
  run(group().pull());
  // The sign-out can finish after the pull has returned, hence the wait on both the name and the
  // cleared cache.
  EXPECT_TRUE(waitFor([&] { return user().userName.get().empty() && control::callsOf("main_clear_ab").size() > clears; }));
  EXPECT_FALSE(control::callsOf("main_clear_group").empty());
  EXPECT_EQ(localOption("access_token"), "");
}

// The 401 is planted by hand as a leftover. The dropped connection brings no status of its own, so
// a pull that judged by the old value would sign ada out.
TEST_F(GroupModelTest, AStale401OfAnEarlierSignInDoesNotSignOutANewOne) {
  group().lastStatusCode = 401;
  server_->http().scriptNext("GET", "/api/users", {HttpReply{.drop = true}});
  run(group().pull());
  EXPECT_EQ(user().userName.get(), "ada");
}

}  // namespace
