// The stand-in core's account side against the local account server: requests performed for real, their
// state by address, https verified, the sealed token, and answers in turn.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "account_server.h"
#include "bridge_test_support.h"
#include "qt_test_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "test_certificate.h"

namespace bridge_test {
namespace {

using nlohmann::json;
using account_test::AccountServer;
using account_test::HttpReply;

class AccountRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { control::reset(); }
  void TearDown() override {
    control::reset();
    unsetenv("SSL_CERT_FILE");
  }

  // main_get_http_status until it gives something but " ", bounded.
  static std::optional<std::string> finished(bridge::KestrioImpl& impl, const std::string& url) {
    std::optional<std::string> state;
    const bool done = runUntil([&] {
      state = await(impl.mainGetHttpStatus(url));
      return !state || *state != " ";
    });
    if (!done) throw std::runtime_error("the request did not finish: " + url);
    return state;
  }
};

TEST_F(AccountRequestsTest, ThePostReachesTheServerAndItsAnswerIsKeptByAddress) {
  AccountServer server;
  server.http().scriptNext("POST", "/api/echo", {HttpReply{.status = 201, .body = "{\"ok\":1}", .headers = {{"X-Extra", "v"}}}});
  Window window;
  auto& impl = *window.impl;
  const std::string url = server.url() + "/api/echo?b=2&a=1";
  await(impl.mainHttpRequest(url, "post", std::string("{\"x\":1}"), json{{"Content-Type", "application/json"}, {"X-Caller", "c"}}.dump()));
  const std::optional<std::string> state = finished(impl, url);
  ASSERT_TRUE(state);
  const json answer = json::parse(*state);
  EXPECT_EQ(answer["status_code"], 201);
  EXPECT_EQ(answer["body"], "{\"ok\":1}");
  EXPECT_EQ(answer["headers"]["content-type"], "application/json");
  EXPECT_EQ(answer["headers"]["x-extra"], "v") << "names in lower case";
  ASSERT_EQ(server.http().log().size(), 1u);
  const auto request = server.http().log()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/echo?b=2&a=1");
  EXPECT_EQ(request.body, "{\"x\":1}");
  EXPECT_EQ(request.header("x-caller"), "c");
  EXPECT_EQ(request.header("content-length"), "7");
}

TEST_F(AccountRequestsTest, AStalledRequestHoldsNoOtherAndAFailedOneLeavesNoState) {
  AccountServer server;
  server.http().scriptNext("GET", "/api/slow", {HttpReply{.stall = true}});
  Window window;
  auto& impl = *window.impl;
  const std::string slow = server.url() + "/api/slow";
  const std::string options = server.url() + "/api/login-options";
  await(impl.mainHttpRequest(slow, "get", std::nullopt, "{}"));
  await(impl.mainHttpRequest(options, "get", std::nullopt, "{}"));
  const std::optional<std::string> state = finished(impl, options);
  ASSERT_TRUE(state);
  EXPECT_EQ(json::parse(*state)["body"], "[\"password\"]");
  EXPECT_EQ(await(impl.mainGetHttpStatus(slow)), " ") << "still running";

  server.http().scriptNext("GET", "/api/gone", {HttpReply{.drop = true}});
  const std::string gone = server.url() + "/api/gone";
  await(impl.mainHttpRequest(gone, "get", std::nullopt, "{}"));
  EXPECT_EQ(finished(impl, gone), std::nullopt);
  EXPECT_EQ(await(impl.mainGetHttpStatus(server.url() + "/never")), std::nullopt);
}

TEST_F(AccountRequestsTest, HttpsIsVerifiedAgainstTheTrustedAuthorities) {
  norvane_test::TempDir folder;
  const auto trusted = account_test::makeTestCertificate(folder.path().string(), "trusted");
  const auto other = account_test::makeTestCertificate(folder.path().string(), "other");
  setenv("SSL_CERT_FILE", trusted.certificate.c_str(), 1);
  AccountServer good(trusted);
  AccountServer bad(other);
  Window window;
  auto& impl = *window.impl;
  const std::string ok = good.url() + "/api/login-options";
  await(impl.mainHttpRequest(ok, "get", std::nullopt, "{}"));
  const std::optional<std::string> state = finished(impl, ok);
  ASSERT_TRUE(state);
  EXPECT_EQ(json::parse(*state)["status_code"], 200);
  const std::string refused = bad.url() + "/api/login-options";
  await(impl.mainHttpRequest(refused, "get", std::nullopt, "{}"));
  EXPECT_EQ(finished(impl, refused), std::nullopt);
  EXPECT_TRUE(bad.http().log().empty()) << "nothing is sent to an untrusted server";
}

TEST_F(AccountRequestsTest, InvalidUtf8InTheBodyBecomesTheReplacementCharacter) {
  AccountServer server;
  server.http().scriptNext("GET", "/api/bytes", {HttpReply{.body = std::string("a\xff" "b"), .contentType = "text/plain"}});
  Window window;
  auto& impl = *window.impl;
  const std::string url = server.url() + "/api/bytes";
  await(impl.mainHttpRequest(url, "get", std::nullopt, "{}"));
  const std::optional<std::string> state = finished(impl, url);
  ASSERT_TRUE(state);
  EXPECT_EQ(json::parse(*state)["body"], "a\xEF\xBF\xBD" "b");
}

TEST_F(AccountRequestsTest, TheTokenIsStoredSealedAlsoWhenLongerThanOtherSecrets) {
  Window window;
  auto& impl = *window.impl;
  const std::string token(300, 't');
  await(impl.mainSetLocalOption("access_token", token));
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), token);
  EXPECT_FALSE(test_support::configurationText().contains("ttttttttttttttttttttttttttttttt"));
  await(impl.mainSetLocalOption("access_token", ""));
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), "");
  await(impl.mainSetLocalOption("user_info", "{}"));
  EXPECT_TRUE(test_support::configurationText().contains("user_info")) << "other options stay plain";
}

TEST_F(AccountRequestsTest, AnswersInTurnRepeatTheLastAndASignOnResultStoresItsToken) {
  const std::string done = json{{"state_msg", "Login"}, {"failed_msg", ""},
                                {"auth_body", {{"type", "access_token"}, {"access_token", "sso-token"}}}}
                               .dump();
  Window window;
  auto& impl = *window.impl;
  control::scriptInTurn("main_account_auth_result", {kestrio::standin::Answer{""}, kestrio::standin::Answer{done}});
  EXPECT_EQ(await(impl.mainAccountAuthResult()), "");
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), "");
  EXPECT_EQ(await(impl.mainAccountAuthResult()), done);
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), "sso-token");
  EXPECT_EQ(await(impl.mainAccountAuthResult()), done) << "the last answer stays";
  EXPECT_THROW(control::scriptInTurn("main_account_auth_result", {}), std::invalid_argument);
}

TEST_F(AccountRequestsTest, TheServerProgramServesItsSeedUntilItIsEnded) {
  norvane_test::TempDir folder;
  const std::string seed = (folder.path() / "seed.json").string();
  FILE* out = std::fopen(seed.c_str(), "w");
  ASSERT_TRUE(out);
  std::fputs(R"({"users":[{"name":"ada","password":"pw-1"}],"login_options":["oidc/github"]})", out);
  std::fclose(out);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    execl(NORVANE_ACCOUNT_SERVER_PROGRAM, NORVANE_ACCOUNT_SERVER_PROGRAM, "--port", "0", "--seed", seed.c_str(), nullptr);
    _exit(127);
  }
  close(pipeEnds[1]);
  FILE* program = fdopen(pipeEnds[0], "r");
  ASSERT_TRUE(program);
  char line[256] = {};
  const bool printed = std::fgets(line, sizeof line, program) != nullptr;
  std::fclose(program);
  if (!printed) norvane_test::stop_child(child);
  ASSERT_TRUE(printed);
  std::string base(line);
  base.erase(base.find_last_not_of("\r\n") + 1);
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  Window window;
  auto& impl = *window.impl;
  await(impl.mainHttpRequest(base + "/api/login", "post",
                             json{{"username", "ada"}, {"password", "pw-1"}, {"type", "account"}}.dump(),
                             json{{"Content-Type", "application/json"}}.dump()));
  const std::optional<std::string> login = finished(impl, base + "/api/login");
  ASSERT_TRUE(login);
  const json body = json::parse(json::parse(*login)["body"].get<std::string>());
  EXPECT_EQ(body["type"], "access_token");
  EXPECT_EQ(body["user"]["name"], "ada");
  await(impl.mainHttpRequest(base + "/api/login-options", "get", std::nullopt, "{}"));
  const std::optional<std::string> options = finished(impl, base + "/api/login-options");
  ASSERT_TRUE(options);
  EXPECT_EQ(json::parse(*options)["body"], "[\"oidc/github\"]");
  kill(child, SIGTERM);
  const std::optional<int> status = norvane_test::wait_exit(child, std::chrono::seconds(5));
  if (!status) norvane_test::stop_child(child);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace bridge_test
