// The account server's records: reading answers, the JSON forms written back, the login request and answer.
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "common/tovs/account_records.h"
#include "qt_test_support.h"

namespace {

using tovs::Json;
using tovs::UserStatus;
using namespace account_fixture;

struct UserCase {
  const char* given;
  const char* userInfo;  // the "user_info" form
  bool isAdmin;
};

// A status other than 0 or -1 is written as 1, which covers 2, a missing value and the text "0".
// Only a JSON true makes an administrator; the text "true" and the number 1 do not. Nulls read as
// absent.
TEST(AccountRecords, UsersReadWithDefaultsAndWriteTheUserInfoForm) {
  const UserCase cases[] = {
      {R"({"name":"ada"})", R"({"name":"ada","display_name":"","avatar":"","status":1})", false},
      {R"({"name":"a","status":0})", R"({"name":"a","display_name":"","avatar":"","status":0})", false},
      {R"({"name":"a","status":-1})", R"({"name":"a","display_name":"","avatar":"","status":-1})", false},
      {R"({"name":"a","status":"0"})", R"({"name":"a","display_name":"","avatar":"","status":1})", false},
      {R"({"name":"a","status":2,"is_admin":true})", R"({"name":"a","display_name":"","avatar":"","status":1})", true},
      {R"({"name":"a","is_admin":"true"})", R"({"name":"a","display_name":"","avatar":"","status":1})", false},
      {R"({"name":"a","is_admin":1,"display_name":null,"note":null})", R"({"name":"a","display_name":"","avatar":"","status":1})", false},
      {R"({"avatar":"data:image/png;base64,AA","display_name":"Ada","email":"a@x","name":"ada"})",
       R"({"name":"ada","display_name":"Ada","avatar":"data:image/png;base64,AA","status":1})", false},
  };
  for (const UserCase& c : cases) {
    const auto user = tovs::UserPayload::fromJson(Json::parse(c.given));
    // Comparing the dumped text checks the order of the keys as well as their values; email and
    // note are not part of this form.
    EXPECT_EQ(user.toJson().dump(), c.userInfo) << c.given;
    EXPECT_EQ(user.isAdmin, c.isAdmin) << c.given;
  }
  const auto full = tovs::UserPayload::fromJson(Json::parse(R"({"name":"n","display_name":"d","email":"e@x","avatar":"v"})"));
  EXPECT_EQ(full.email, "e@x");
  EXPECT_EQ(full.toGroupCacheJson().dump(), R"({"name":"n","display_name":"d"})");
  // The group cache form keeps just the two names, so reading it back must fall to the defaults
  // for avatar and status.
  const auto cached = tovs::UserPayload::fromJson(full.toGroupCacheJson());
  EXPECT_EQ(cached.avatar, "");
  EXPECT_EQ(cached.status, UserStatus::kNormal);
}

// Text fields are strict where a user's status and is_admin are lenient: a number in display_name
// throws instead of becoming empty. A peer's status is strict too, so "on" fails here although a
// user's "0" was accepted above.
TEST(AccountRecords, AValueOfTheWrongTypeFailsTheWholeRead) {
  for (const char* given : {R"({"name":"a","display_name":5})", R"({"name":"a","note":5})", R"({"verifier":[]})", R"("text")"}) {
    EXPECT_THROW(tovs::UserPayload::fromJson(Json::parse(given)), tovs::RecordTypeError) << given;
  }
  for (const char* given : {R"({"id":1})", R"({"id":"1","status":"on"})", R"({"id":"1","user":3})"}) {
    EXPECT_THROW(tovs::PeerPayload::fromJson(Json::parse(given)), tovs::RecordTypeError) << given;
  }
  // The user of a login answer has to be an object, so a bare name is refused along with non-text
  // values in type and access_token.
  for (const char* given : {R"({"type":1})", R"({"type":"access_token","user":"ada"})", R"({"access_token":7})"}) {
    EXPECT_THROW(tovs::LoginResponse::fromJson(Json::parse(given)), tovs::RecordTypeError) << given;
  }
}

// Blankness is judged on the whole name, but a name that is used comes back untrimmed, with its
// outer spaces.
TEST(AccountRecords, DisplayNameOrNameSkipsOnlyBlankDisplayNames) {
  tovs::UserPayload user;
  user.name = "jdoe";
  user.displayName = "   ";
  EXPECT_EQ(user.displayNameOrName(), "jdoe");
  user.displayName = " John ";
  EXPECT_EQ(user.displayNameOrName(), " John ");
}

// Letter case is ignored and the system's name may stand in the middle, as in "Ubuntu Linux
// 22.04". An unknown system, empty text and null give no platform rather than an error.
TEST(AccountRecords, OperatingSystemsGiveTheirPlatform) {
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {"Windows / 10 Pro", "Windows"}, {"MACOS / 14", "Mac OS"},   {"Ubuntu Linux 22.04", "Linux"},
      {"linux / x", "Linux"},          {"android / 14", "Android"}, {"freebsd", std::nullopt},
      {"", std::nullopt},              {nullptr, std::nullopt},
  };
  for (const auto& [os, platform] : cases) EXPECT_EQ(tovs::PeerPayload::_platform(os), platform) << os.dump();
}

// Two user names meet here: the outer user_name becomes loginName, while the one inside info
// becomes username. The os text is reduced to its platform, so "windows / 11" gives "Windows".
TEST(AccountRecords, AccessibleDevicesBecomePeers) {
  const auto peer = tovs::PeerPayload::fromJson(Json::parse(
      R"({"id":"123","user_name":"ann","device_group_name":"lab","note":"n","status":1,
          "info":{"username":"u","os":"windows / 11","device_name":"box"}})")).toPeer();
  EXPECT_EQ(peer.id, "123");
  EXPECT_EQ(peer.loginName, "ann");
  EXPECT_EQ(peer.username, "u");
  EXPECT_EQ(peer.platform, "Windows");
  EXPECT_EQ(peer.hostname, "box");
  EXPECT_EQ(peer.deviceGroupName, "lab");
  EXPECT_EQ(peer.note, "n");
  // An info that is not an object is tolerated, unlike the wrong types above: the peer is still
  // built, with these fields empty.
  for (const char* info : {R"("text")", "[1]"}) {
    const auto bare = tovs::PeerPayload::fromJson(Json::parse(std::string(R"({"id":"9","info":)") + info + "}")).toPeer();
    EXPECT_EQ(bare.username, "") << info;
    EXPECT_EQ(bare.platform, "") << info;
  }
}

TEST(AccountRecords, LoginAnswersAndServerErrors) {
  const auto answer = tovs::LoginResponse::fromJson(
      Json::parse(R"({"type":"email_check","tfa_type":"tfa_check","secret":"s","user":{"name":"ada"}})"));
  EXPECT_EQ(answer.type, "email_check");
  EXPECT_EQ(answer.tfaType, "tfa_check");
  EXPECT_EQ(answer.secret, "s");
  ASSERT_TRUE(answer.user);
  EXPECT_EQ(answer.user->name, "ada");
  // A second-step answer carries no token, and its absence has to stay distinguishable from an
  // empty one.
  EXPECT_FALSE(answer.accessToken);
  EXPECT_EQ(tovs::RequestException(0, "Wrong").toString(), "RequestException, statusCode: 0, error: Wrong");
}

class LoginRequestTest : public AccountTest {};

// The core answers with JSON text, which must appear in the request as a nested object and not as
// a quoted string. autoLogin is true although the request leaves it unset.
TEST_F(LoginRequestTest, KeysInOrderWithTheCoresDeviceInfo) {
  control::script("main_get_login_device_info", kestrio::standin::Answer{R"({"os":"Mac OS","name":"m"})"});
  tovs::LoginRequest request{.username = "ada", .password = "p", .id = "1", .uuid = "u", .type = "account"};
  EXPECT_EQ(request.toJson(window()).dump(),
            R"({"username":"ada","password":"p","id":"1","uuid":"u","autoLogin":true,"type":"account","deviceInfo":{"os":"Mac OS","name":"m"}})");
  // The log has to exist before the call whose message is looked up in it.
  test_support::UiLog log;
  control::script("main_get_login_device_info", kestrio::standin::Answer{"not json"});
  // Unset fields such as username and password are left out instead of being written as null.
  // Device info that cannot be decoded becomes an empty object, so the login request can still be
  // built.
  tovs::LoginRequest code{.id = "1", .uuid = "u", .type = "email_code", .verificationCode = "123456", .tfaCode = "123456", .secret = "s"};
  EXPECT_EQ(code.toJson(window()).dump(),
            R"({"id":"1","uuid":"u","autoLogin":true,"type":"email_code","verificationCode":"123456","tfaCode":"123456","secret":"s","deviceInfo":{}})");
  EXPECT_TRUE(log.contains("Failed to decode get device info: "));
}

}  // namespace
