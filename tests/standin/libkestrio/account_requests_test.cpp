// The stand-in core's account side against the local account server: requests performed for real, their
// state by address, https verified, answers over the bound and stalled servers refused, the sealed token, and
// answers in turn.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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
using account_test::Framing;
using account_test::HttpReply;
using kestrio::standin::RequestWaits;

// Each test starts and ends with the control state reset. SSL_CERT_FILE belongs to the whole
// process, so it is removed as well; otherwise a later test would verify against a certificate
// whose folder is gone.
class AccountRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { control::reset(); }
  void TearDown() override {
    control::reset();
    unsetenv("SSL_CERT_FILE");
  }

  // main_get_http_status until it gives something but " ", bounded.
  static std::optional<std::string> finished(bridge::KestrioImpl& impl, const std::string& url,
                                             std::chrono::milliseconds bound = 5s) {
    std::optional<std::string> state;
    const bool done = runUntil([&] {
      state = await(impl.mainGetHttpStatus(url));
      // A missing state also ends the wait: it means the request failed, while " " means it is
      // still running.
      return !state || *state != " ";
    }, bound);
    // Thrown so that a request still running at the bound is not mistaken for a failed one, which
    // returns nullopt.
    if (!done) throw std::runtime_error("the request did not finish: " + url);
    return state;
  }

  // How the request ended, in short: "no state: <reason>", "an answer of <n> bytes" or "still running".
  static std::string outcome(bridge::KestrioImpl& impl, const std::string& url) {
    std::optional<std::string> state;
    try {
      // The long bound leaves room for bodies of tens of megabytes; the waits under test are far
      // shorter.
      state = finished(impl, url, 60s);
    } catch (const std::runtime_error&) {
      return "still running";
    }
    if (!state) return "no state: " + control::accountRequestFailure(url);
    return "an answer of " + std::to_string(state->size()) + " bytes";
  }
};

TEST_F(AccountRequestsTest, ThePostReachesTheServerAndItsAnswerIsKeptByAddress) {
  AccountServer server;
  // The script is bound to the path alone, while the request below adds a query to it.
  server.http().scriptNext("POST", "/api/echo", {HttpReply{.status = 201, .body = "{\"ok\":1}", .headers = {{"X-Extra", "v"}}}});
  Window window;
  auto& impl = *window.impl;
  // The parameters are out of alphabetical order on purpose of the check below: the target must
  // arrive exactly as written, neither sorted nor cut.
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
  // The body {"x":1} is 7 bytes long.
  EXPECT_EQ(request.header("content-length"), "7");
}

TEST_F(AccountRequestsTest, AStalledRequestHoldsNoOtherAndAFailedOneLeavesNoState) {
  AccountServer server;
  server.http().scriptNext("GET", "/api/slow", {HttpReply{.stall = true}});
  Window window;
  auto& impl = *window.impl;
  const std::string slow = server.url() + "/api/slow";
  const std::string options = server.url() + "/api/login-options";
  // The stalled request goes first, so a core that performed requests one after another would
  // never reach the second.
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
  // An address that was never asked for gives nullopt, just as a failed request does.
  EXPECT_EQ(await(impl.mainGetHttpStatus(server.url() + "/never")), std::nullopt);
}

// A listener on 127.0.0.1 whose queue one connection fills: nobody accepts, so a further connect gets no answer.
class FullListener {
 public:
  FullListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // No port is set, so the system picks a free one and getsockname writes it back into address,
    // which connect and port_ then use. On Linux a backlog of 0 still admits one connection, and
    // the filler takes that place.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      throw std::runtime_error("no full listener");
    }
    port_ = ntohs(address.sin_port);
  }
  ~FullListener() {
    ::close(filler_);
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
  unsigned short port_ = 0;
};

TEST_F(AccountRequestsTest, AnAnswerOverTheBoundOrAServerThatStallsEndsWithItsReasonAndNoState) {
  const std::string tooLarge = "The answer is larger than 32 MB";
  const std::string stopped = "The server stopped answering";
  // 40 MB is 41,943,040 bytes, well over the bound of 32 MB, or 33,554,432 bytes.
  const std::string big(40u << 20, 'x');
  const std::string oneMb(1u << 20, 'x');
  // Only the idle wait is shortened; the other waits keep their defaults.
  const RequestWaits shortIdle{.idle = 300ms};
  struct Case {
    const char* name;
    HttpReply reply;
    RequestWaits waits;
    std::string failure;
  };
  // The reason tells which limit struck. With a Content-Length and a pace of 24 h the refusal must
  // come from the header alone, since the rest never arrives. Chunked and close framing announce
  // no total, so there the bytes have to be counted as they come. One byte every 10 ms would take
  // nearly three hours for 1 MB and is never silent for long, so only the limit on the whole
  // answer can end it.
  const Case cases[] = {
      {"40 MB with its Content-Length", HttpReply{.body = big}, {}, tooLarge},
      {"a Content-Length of 40 MB, then silence", HttpReply{.body = big, .pace = 24h}, {}, tooLarge},
      {"40 MB in chunks", HttpReply{.body = big, .framing = Framing::chunked}, {}, tooLarge},
      {"40 MB up to the connection's end", HttpReply{.body = big, .framing = Framing::close}, {}, tooLarge},
      {"no answer at all", HttpReply{.stall = true}, shortIdle, stopped},
      {"the header and a first piece, then silence", HttpReply{.body = oneMb, .pace = 24h}, shortIdle, stopped},
      {"a byte every 10 ms", HttpReply{.body = oneMb, .pieceBytes = 1, .pace = 10ms}, RequestWaits{.whole = 1s},
       "The answer took too long"},
  };
  AccountServer server;
  Window window;
  auto& impl = *window.impl;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // State and failure reason are kept by address, so each case gets a path of its own and cannot
    // read the result of the one before.
    const std::string path = "/api/bad-" + std::to_string(index++);
    server.http().scriptNext("GET", path, {c.reply});
    // Set for every case, so the short waits of one do not carry over to the next; an empty
    // RequestWaits brings the defaults back.
    control::setAccountRequestWaits(c.waits);
    await(impl.mainHttpRequest(server.url() + path, "get", std::nullopt, "{}"));
    EXPECT_EQ(outcome(impl, server.url() + path), "no state: " + c.failure);
  }

  FullListener unanswered;
  // This server never completes the connection, so the connect wait is the one that has to end the
  // request.
  control::setAccountRequestWaits({.connect = 300ms});
  await(impl.mainHttpRequest(unanswered.url() + "/api/login-options", "get", std::nullopt, "{}"));
  EXPECT_EQ(outcome(impl, unanswered.url() + "/api/login-options"), "no state: The server could not be reached in time");
}

TEST_F(AccountRequestsTest, AnswersUpToTheBoundComeWholeHoweverTheirEndIsTold) {
  // Exactly 32 MB, the largest body that must still be accepted.
  const std::string bound(32u << 20, 'b');
  std::string small;
  // Gives 3,890 bytes: 2,890 digits and 1,000 commas. The numbers differ, so a piece that is lost,
  // doubled or out of order changes the text. In chunks of 7 bytes that makes 556 pieces.
  for (int i = 0; i < 1000; ++i) small += std::to_string(i) + ",";
  struct Case {
    const char* name;
    HttpReply reply;
  };
  const Case cases[] = {
      {"exactly the bound with its Content-Length", HttpReply{.body = bound, .contentType = "text/plain"}},
      {"exactly the bound in chunks", HttpReply{.body = bound, .contentType = "text/plain", .framing = Framing::chunked}},
      {"in chunks of 7 bytes", HttpReply{.body = small, .framing = Framing::chunked, .pieceBytes = 7}},
      {"up to the connection's end", HttpReply{.body = small, .framing = Framing::close, .pieceBytes = 100}},
      {"in pieces 20 ms apart", HttpReply{.body = small, .pieceBytes = 1000, .pace = 20ms}},
  };
  AccountServer server;
  Window window;
  auto& impl = *window.impl;
  control::setAccountRequestWaits({.idle = 5s});
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = server.url() + "/api/good-" + std::to_string(index++);
    // Cuts the server's address off the front, because scripts go by path while requests and
    // states go by full address.
    server.http().scriptNext("GET", url.substr(server.url().size()), {c.reply});
    await(impl.mainHttpRequest(url, "get", std::nullopt, "{}"));
    const std::optional<std::string> state = finished(impl, url, 60s);
    ASSERT_TRUE(state) << control::accountRequestFailure(url);
    const json answer = json::parse(*state);
    EXPECT_EQ(answer["status_code"], 200);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two bodies of up to
    // 32 MB.
    EXPECT_TRUE(answer["body"] == c.reply.body) << answer["body"].get<std::string>().size();
    EXPECT_EQ(control::accountRequestFailure(url), "");
  }
}

TEST_F(AccountRequestsTest, HttpsIsVerifiedAgainstTheTrustedAuthorities) {
  norvane_test::TempDir folder;
  const auto trusted = account_test::makeTestCertificate(folder.path().string(), "trusted");
  const auto other = account_test::makeTestCertificate(folder.path().string(), "other");
  // OpenSSL takes its default authorities from the file named here. It holds the first certificate
  // only, so the server using the other one cannot be verified.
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
  // The byte 0xFF never occurs in valid UTF-8. The literal is split because "\xffb" would read the
  // b as another hex digit.
  server.http().scriptNext("GET", "/api/bytes", {HttpReply{.body = std::string("a\xff" "b"), .contentType = "text/plain"}});
  Window window;
  auto& impl = *window.impl;
  const std::string url = server.url() + "/api/bytes";
  await(impl.mainHttpRequest(url, "get", std::nullopt, "{}"));
  const std::optional<std::string> state = finished(impl, url);
  ASSERT_TRUE(state);
  // EF BF BD is U+FFFD in UTF-8; the bytes on either side must stay as they were.
  EXPECT_EQ(json::parse(*state)["body"], "a\xEF\xBF\xBD" "b");
}

TEST_F(AccountRequestsTest, TheTokenIsStoredSealedAlsoWhenLongerThanOtherSecrets) {
  Window window;
  auto& impl = *window.impl;
  const std::string token(300, 't');
  await(impl.mainSetLocalOption("access_token", token));
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), token);
  // The record is written in the background, so the configuration is read only after the writes
  // are done.
  control::waitForRecordWrites();
  // Looks for a run much shorter than the 300 characters of the token, so a partly readable copy
  // is found too.
  EXPECT_FALSE(test_support::configurationText().contains("ttttttttttttttttttttttttttttttt"));
  await(impl.mainSetLocalOption("access_token", ""));
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), "");
  await(impl.mainSetLocalOption("user_info", "{}"));
  control::waitForRecordWrites();
  // Also shows that stored options do appear in this text, without which the search for the token
  // would prove little.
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
  // The first answer carries no token, so nothing may be stored yet; the second one stores it as a
  // side effect of being fetched.
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), "");
  EXPECT_EQ(await(impl.mainAccountAuthResult()), done);
  EXPECT_EQ(impl.mainGetLocalOption("access_token"), "sso-token");
  EXPECT_EQ(await(impl.mainAccountAuthResult()), done) << "the last answer stays";
  // With no answers there would be no last one to repeat, so an empty list is refused.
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
    // The program's standard output becomes the pipe, which is how the parent learns the address.
    // Port 0 lets the system choose a free port, so the address is not known beforehand.
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    execl(NORVANE_ACCOUNT_SERVER_PROGRAM, NORVANE_ACCOUNT_SERVER_PROGRAM, "--port", "0", "--seed", seed.c_str(), nullptr);
    // Reached only if execl fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process.
    _exit(127);
  }
  // While the parent held its own write end open, the pipe would never report its end, even with
  // the child dead.
  close(pipeEnds[1]);
  // It tells its address once it listens; a loaded machine may take long to start it.
  pollfd told{pipeEnds[0], POLLIN, 0};
  // poll also returns 1 when the child dies and the pipe hangs up; fgets then reads nothing, and
  // the check on printed catches that.
  const bool ready = poll(&told, 1, 30000) == 1;
  // The child is stopped before the ASSERT, because a failing ASSERT returns from the test at
  // once.
  if (!ready) norvane_test::stop_child(child);
  ASSERT_TRUE(ready) << "the account server told no address within 30 s";
  FILE* program = fdopen(pipeEnds[0], "r");
  ASSERT_TRUE(program);
  char line[256] = {};
  const bool printed = std::fgets(line, sizeof line, program) != nullptr;
  // Closes pipeEnds[0] too, since fdopen took the descriptor over.
  std::fclose(program);
  if (!printed) norvane_test::stop_child(child);
  ASSERT_TRUE(printed);
  std::string base(line);
  // Drops the line end, so that paths can be appended to the address.
  base.erase(base.find_last_not_of("\r\n") + 1);
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  Window window;
  auto& impl = *window.impl;
  await(impl.mainHttpRequest(base + "/api/login", "post",
                             json{{"username", "ada"}, {"password", "pw-1"}, {"type", "account"}}.dump(),
                             json{{"Content-Type", "application/json"}}.dump()));
  const std::optional<std::string> login = finished(impl, base + "/api/login");
  ASSERT_TRUE(login);
  // Parsed twice: the state is JSON whose body field holds the server's own JSON as text.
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
  // Zero means the program handled SIGTERM and left by itself; nullopt, when it did not end within
  // 5 s, fails here as well.
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace bridge_test
