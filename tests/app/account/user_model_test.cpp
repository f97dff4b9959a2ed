// The user model against the local account server: the refresh of the stored sign-in, the single sign-on
// options and the logout.
#include <gtest/gtest.h>

#include "account_fixture.h"
#include <QLabel>

#include "models/global_ffi.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "qt_test_support.h"

namespace {

using namespace account_fixture;
using account_test::HttpReply;
using kestrio::standin::Answer;

// user() and ffi() look the models up through the window on each call, so a test drives the
// instances that the window's other code uses. Each TEST_P body runs once per route.
class UserModelTest : public AccountRouteTest {
 protected:
  models::UserModel& user() { return *models::globalFFI(window()).userModel; }
  models::FFI& ffi() { return models::globalFFI(window()); }
  // Signed in at the server as ada, as a restart finds it: a token and the stored user.
  std::string storeSignIn() {
    // The pulls that a refresh starts are the address-book tests' concern.
    control::script("is_disable_ab", Answer{true});
    // With both pulls off, a test can expect an exact number of requests in the server's log: one
    // after a refresh, two after a refresh and a logout.
    control::script("is_disable_group_panel", Answer{true});
    server_->addUser(seededUser("ada"));
    const std::string token = server_->issueToken("ada");
    setLocalOption("access_token", token);
    // The stored name differs from the server's ada, so userName tells whether a value came from
    // the restore or from the answer.
    setLocalOption("user_info", R"({"name":"ada-restored","display_name":"","avatar":"","status":1})");
    return token;
  }
  void groupHoldsAPeer() { ffi().groupModel->peers->push_back(models::Peer::fromJson(Json{{"id", "g1"}})); }
};

TEST_P(UserModelTest, AConfirmedUserIsAppliedAndStored) {
  const std::string token = storeSignIn();
  run(user().refreshCurrentUser());
  EXPECT_EQ(user().userName.get(), "ada");
  EXPECT_EQ(user().displayName.get(), "User ada");
  const auto log = server_->http().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/api/currentUser");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token);
  // The uuid is copied from the body under test, so its value is open while id and the set of keys
  // are fixed. A body without uuid still fails, because the expected side then holds a null for
  // it.
  EXPECT_EQ(Json::parse(log[0].body), (Json{{"id", "100000001"}, {"uuid", Json::parse(log[0].body)["uuid"]}}));
  EXPECT_TRUE(waitFor([&] { return localOption("user_info") == R"({"name":"ada","display_name":"User ada","avatar":"","status":1})"; }));
}

TEST_P(UserModelTest, AnErrorOrAnotherStatusKeepsTheRestoredUser) {
  storeSignIn();
  test_support::UiLog log;
  // Each refresh uses up one queued answer: the first names an error, the second pairs a usable
  // user with status 500. A model that read the body before the status would show x.
  server_->http().scriptNext("POST", "/api/currentUser",
                             {HttpReply::json({{"error", "Busy"}}), HttpReply::json({{"name", "x"}}, 500)});
  run(user().refreshCurrentUser());
  EXPECT_EQ(user().userName.get(), "ada-restored");
  EXPECT_TRUE(log.contains("Failed to refreshCurrentUser: Busy"));
  run(user().refreshCurrentUser());
  EXPECT_EQ(user().userName.get(), "ada-restored") << "a 500 applies nothing";
  EXPECT_TRUE(log.contains("Failed to refreshCurrentUser: HTTP 500"));
  // Neither failure counts as a sign-out or as a network error, so the token stays and
  // networkError stays empty.
  EXPECT_FALSE(localOption("access_token").empty());
  EXPECT_TRUE(user().networkError.get().empty());
}

TEST_P(UserModelTest, Status401SignsOutAndResetsTheOtherModels400KeepsTheirData) {
  struct Case {
    int status;
    bool groupKept;
  };
  for (const Case& c : {Case{401, false}, Case{400, true}}) {
    // The round before cleared the token, and a refresh without a token sends nothing, so each
    // case signs in again.
    storeSignIn();
    groupHoldsAPeer();
    server_->http().scriptNext("POST", "/api/currentUser", {HttpReply::json({{"error", "Invalid token"}}, c.status)});
    run(user().refreshCurrentUser());
    ASSERT_TRUE(waitFor([&] { return localOption("user_info").empty() && user().userName.get().empty(); })) << c.status;
    EXPECT_EQ(localOption("access_token"), "") << c.status;
    // Both statuses end the sign-in, but only 401 empties the group: groupKept false expects
    // empty() to be true, groupKept true expects false.
    EXPECT_EQ(ffi().groupModel->peers->empty(), !c.groupKept) << c.status;
    ffi().groupModel->peers->clear();
  }
}

TEST_P(UserModelTest, AClosedPortSetsTheNetworkErrorAndNoTokenSendsNothing) {
  run(user().refreshCurrentUser());
  EXPECT_TRUE(server_->http().log().empty()) << "no token, no request";
  storeSignIn();
  const std::string closed = server_->url();
  // Destroying the server closes its port while the stored token stays, so the request is
  // attempted and fails to connect.
  server_.reset();
  run(user().refreshCurrentUser());
  EXPECT_FALSE(user().networkError.get().empty());
  EXPECT_EQ(user().userName.get(), "ada-restored");
  user().userName.set("someone");
  EXPECT_TRUE(user().networkError.get().empty()) << "a new user name clears it";
  server_ = std::make_unique<account_test::AccountServer>();
}

TEST_P(UserModelTest, DisabledAccountsChangeNothing) {
  storeSignIn();
  // A marker value shows both kinds of change: a refresh that clears the error and one that sets
  // its own.
  user().networkError.set("kept");
  control::script("is_disable_account", Answer{true});
  run(user().refreshCurrentUser());
  EXPECT_EQ(user().networkError.get(), "kept");
  EXPECT_EQ(user().userName.get(), "");
  EXPECT_TRUE(server_->http().log().empty());
}

TEST_P(UserModelTest, LoginOptionsGiveTheProvidersInTheServersOrder) {
  struct Case {
    Json options;
    Json providers;
  };
  // An oidc/ prefix is cut off and password is no provider. A common-oidc/ entry carries a JSON
  // list that replaces the plain entries, so github is gone in the second case. A list without
  // providers and an answer that is no list both give an empty result.
  const Case cases[] = {
      {Json{"oidc/github", "password", "oidc/okta"}, Json::parse(R"([{"name":"github"},{"name":"okta"}])")},
      {Json{"oidc/github", R"(common-oidc/[{"name":"corp","icon":"<svg/>"}])"}, Json::parse(R"([{"name":"corp","icon":"<svg/>"}])")},
      {Json{"password", 5}, Json::array()},
      {Json::object(), Json::array()},
  };
  for (const Case& c : cases) {
    server_->setLoginOptions(c.options);
    const std::vector<Json> got = *run(models::UserModel::queryOidcLoginOptions(window()));
    EXPECT_EQ(Json(got), c.providers) << c.options.dump();
  }
  run(models::platformFFI(window()).ffiBind().mainSetOption("api-server", ""));
  server_->http().clearLog();
  EXPECT_TRUE(run(models::UserModel::queryOidcLoginOptions(window()))->empty());
  EXPECT_TRUE(server_->http().log().empty()) << "no server address sends nothing";
}

TEST_P(UserModelTest, AStallingLogoutEndsAfterTwoSecondsSignedOut) {
  const std::string token = storeSignIn();
  run(user().refreshCurrentUser());
  server_->http().scriptNext("POST", "/api/logout", {HttpReply{.stall = true}});
  auto logout = test_support::startTask(user().logOut());
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolkit_test::findByText<QLabel>(view(), "Waiting") != nullptr; }));
  // Entry 0 is the refresh and entry 1 the logout, so two entries mean that the logout request has
  // reached the server and waits there.
  ASSERT_TRUE(test_support::pumpUntil([&] { return server_->http().log().size() == 2; }));
  const auto sent = clock_->now();
  EXPECT_EQ(server_->http().log()[1].header("Authorization"), "Bearer " + token);
  EXPECT_FALSE(logout->ended);
  ASSERT_TRUE(waitFor([&] { return logout->ended; }));
  EXPECT_GE(clock_->now() - sent, std::chrono::milliseconds(2000));
  EXPECT_EQ(user().userName.get(), "");
  EXPECT_EQ(localOption("access_token"), "");
  EXPECT_TRUE(test_support::pumpUntil([&] { return toolkit_test::findByText<QLabel>(view(), "Waiting") == nullptr; }))
      << "the loading dialog is closed";
}

TEST_P(UserModelTest, AnAnsweredLogoutDropsTheTokenAtTheServer) {
  storeSignIn();
  run(user().refreshCurrentUser());
  // Shows that the server knew the token before, so the empty list below is the work of the
  // logout.
  ASSERT_EQ(server_->tokens().size(), 1u);
  run(user().logOut());
  EXPECT_TRUE(server_->tokens().empty());
  EXPECT_EQ(user().userName.get(), "");
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, UserModelTest, ::testing::Values(Route::core, Route::uiClient), routeName);

TEST(UserModelLabels, AccountLabelWithHandle) {
  struct Case {
    const char* name;
    const char* display;
    const char* label;
  };
  // Both names are trimmed first. The handle is added only when a display name is left and differs
  // from the user name: John and jdoe give John (@jdoe), while two blanks give jdoe. An empty user
  // name gives an empty label even with a display name.
  const Case cases[] = {{"jdoe", "John", "John (@jdoe)"}, {"jdoe", "jdoe", "jdoe"}, {"jdoe", "  ", "jdoe"},
                        {" jdoe ", " John ", "John (@jdoe)"}, {"", "John", ""}};
  control::reset();
  auto w = toolkit_test::makeWindow();
  models::UserModel user(w->engine());
  for (const Case& c : cases) {
    user.userName.set(c.name);
    user.displayName.set(c.display);
    EXPECT_EQ(user.accountLabelWithHandle(), c.label) << c.name << "/" << c.display;
  }
  user.displayName.set("  ");
  user.userName.set("jdoe");
  EXPECT_EQ(user.displayNameOrUserName(), "jdoe");
  w.reset();
  control::reset();
}

}  // namespace
