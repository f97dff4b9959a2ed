// The request path against the local account server, on the core route and on the UI client.
#include <gtest/gtest.h>

#include <set>

#include "account_fixture.h"
#include "common/http_service.h"
#include "core_answers.h"
#include "qt_test_support.h"
#include "support/temp_dir.h"
#include "test_certificate.h"

namespace {

using namespace account_fixture;
using account_test::gzipped;
using account_test::HttpReply;
using http_service::Headers;
using http_service::Response;
using kestrio::standin::Answer;

QUrl at(const account_test::AccountServer& server, const std::string& path) {
  return QUrl(QString::fromStdString(server.url() + path));
}

// What a transport adds by itself; every other header must be the caller's.
bool isTransportHeader(const std::string& name) {
  // Entries must be in lower case, because names are lowered before the lookup; header names are
  // not case-sensitive in HTTP.
  static const std::set<std::string> transport = {"host", "content-length", "connection", "accept-encoding",
                                                  "accept-language", "user-agent"};
  QString lowered = QString::fromStdString(name).toLower();
  return transport.count(lowered.toStdString()) > 0;
}

// Tests on this fixture run once per route, so both request paths are held to the same
// expectations.
class RequestPathTest : public AccountRouteTest {};

TEST_P(RequestPathTest, TheServerGetsTheCallersHeadersAndBesidesThemOnlyTransportHeaders) {
  struct Case {
    http_service::HttpMethod method;
    std::optional<Headers> headers;
    std::optional<std::string> body;
    std::string expectedMethod;
    Headers expected;
  };
  // The first row passes no headers and expects the JSON content type as the default. The second
  // passes its own without a content type, and none may be added. The expected names are in lower
  // case to match the lowered names collected below.
  const Case cases[] = {
      {http_service::HttpMethod::get, std::nullopt, std::nullopt, "GET", {{"content-type", "application/json"}}},
      {http_service::HttpMethod::post, Headers{{"Authorization", "Bearer t1"}}, "{}", "POST", {{"authorization", "Bearer t1"}}},
      {http_service::HttpMethod::put, Headers{{"Content-Type", "text/plain"}, {"X-One", "1"}}, "b", "PUT",
       {{"content-type", "text/plain"}, {"x-one", "1"}}},
      {http_service::HttpMethod::del, Headers{{"X-Two", "2"}}, "gone", "DELETE", {{"x-two", "2"}}},
  };
  for (const Case& c : cases) {
    // Clearing the log makes the single entry checked below this case's own request.
    server_->http().clearLog();
    const Response response = *run(http_service::HttpService::sendRequest(window(), at(*server_, "/api/echo"), c.method, c.headers, c.body));
    // The 404 is an ordinary answer here: an error status comes back in the response and does not
    // throw.
    EXPECT_EQ(response.statusCode, 404);
    ASSERT_EQ(server_->http().log().size(), 1u) << c.expectedMethod;
    const account_test::HttpRequest got = server_->http().log()[0];
    EXPECT_EQ(got.method, c.expectedMethod);
    EXPECT_EQ(got.body, c.body.value_or(""));
    Headers callers;
    // Repeated content-length headers are counted apart, since a map would merge them and the
    // transport filter drops them.
    int lengths = 0;
    for (const auto& [name, value] : got.headers) {
      const std::string lowered = QString::fromStdString(name).toLower().toStdString();
      if (lowered == "content-length") ++lengths;
      if (!isTransportHeader(name)) callers[lowered] = value;
    }
    EXPECT_EQ(callers, c.expected) << c.expectedMethod;
    EXPECT_LE(lengths, 1) << c.expectedMethod;
  }
}

TEST_P(RequestPathTest, AnswersKeepStatusHeadersAndDecodeInvalidUtf8WithTheReplacementCharacter) {
  // The literal is split after \xff because a hex escape would otherwise take the following b as
  // another digit.
  server_->http().scriptNext("GET", "/api/bytes",
                             {HttpReply{.status = 502, .body = std::string("a\xff" "b"), .contentType = "text/plain; charset=utf-8",
                                        .headers = {{"X-Answer", "yes"}}}});
  const Response response = *run(http_service::get(window(), at(*server_, "/api/bytes")));
  EXPECT_EQ(response.statusCode, 502);
  // The stray byte becomes U+FFFD, which is EF BF BD in UTF-8, and its neighbours survive.
  EXPECT_EQ(common::decode_http_response(response), "a\xEF\xBF\xBD" "b");
  bool found = false;
  // The name is lowered before comparing, so either route may change its case, but the value must
  // match exactly.
  for (const auto& [name, value] : response.headers) found = found || (QString::fromStdString(name).toLower() == "x-answer" && value == "yes");
  EXPECT_TRUE(found);
}

TEST(DecodeHttpResponse, GivesUtf8TextWithMalformedBytesReplacedAndTheByteOrderMarkDropped) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The text with a NUL inside needs its length of 3, or the string would end at the NUL.
  // Malformed input gives one replacement per byte in these rows: C0 AF yields two, and the
  // encoded surrogate ED A0 80 yields three.
  for (const Case& c : {Case{"plain [\"text\"]", "plain [\"text\"]"}, Case{"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
                        Case{std::string("a\0b", 3), std::string("a\0b", 3)}, Case{"\xEF\xBB\xBF{}", "{}"},
                        Case{"a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"}, Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                        Case{"", ""}}) {
    Response response;
    response.body = c.bytes;
    EXPECT_EQ(common::decode_http_response(response), c.text) << c.bytes;
  }
}

TEST_P(RequestPathTest, AnUntrustedCertificateFailsTheRequest) {
  // The folder is declared before the server, so it is removed after the server has gone.
  norvane_test::TempDir folder;
  account_test::AccountServer https(account_test::makeTestCertificate(folder.path().string(), "untrusted"));
  EXPECT_THROW(run(http_service::get(window(), at(https, "/api/login-options"))), std::runtime_error);
  // An empty log shows that the failure came before any request, with its headers, reached the
  // server.
  EXPECT_TRUE(https.http().log().empty());
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, RequestPathTest, ::testing::Values(Route::core, Route::uiClient), routeName);

class RequestRouteTest : public AccountTest {};

// Only "N" without a proxy leads to the UI client in these rows. A proxy sends the request through
// the core even with "N", and "Y" behaves like the unset option.
TEST_F(RequestRouteTest, TheOptionAndTheProxyChooseTheRoute) {
  struct Case {
    const char* option;
    bool proxy;
    bool onCore;
  };
  for (const Case& c : {Case{"", false, true}, Case{"N", false, false}, Case{"N", true, true}, Case{"Y", false, true}}) {
    setLocalOption("enable-ui-http-on-core", c.option);
    control::script("main_get_proxy_status", Answer{c.proxy});
    // Recorded calls add up over the loop, so each case compares the count before and after its
    // own request.
    const size_t before = control::callsOf("main_http_request").size();
    const Response response = *run(http_service::get(window(), at(*server_, "/api/login-options")));
    EXPECT_EQ(response.body, "[\"password\"]");
    EXPECT_EQ(control::callsOf("main_http_request").size() - before, c.onCore ? 1u : 0u) << c.option << " " << c.proxy;
  }
}

// The caller sets Accept-Encoding itself and still gets plain text, so the compressed body must be
// inflated before it is decoded.
TEST_F(RequestRouteTest, TheUiClientInflatesGzipWhenTheCallerAskedForIt) {
  useRoute(Route::uiClient);
  server_->http().scriptNext("GET", "/api/zip", {HttpReply{.body = gzipped("[\"inflated\"]"), .headers = {{"Content-Encoding", "gzip"}}}});
  const Response response = *run(http_service::get(window(), at(*server_, "/api/zip"), Headers{{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(common::decode_http_response(response), "[\"inflated\"]");
}

// The task is started and pumped rather than passed to run, whose waiting would move the manual
// clock by 100 ms a pass and hide the timing. Polls are expected at 0, 100 and 200 ms: two blank
// answers, then the result.
TEST_F(RequestRouteTest, TheCorePollsEvery100msUntilTheAnswer) {
  const std::string answer = R"({"body":"ok","headers":{"content-type":"text/plain; charset=utf-8"},"status_code":201})";
  control::script("main_http_request", Answer{nullptr});
  control::scriptInTurn("main_get_http_status", {Answer{" "}, Answer{" "}, Answer{answer}});
  auto result = test_support::startTask(http_service::get(window(), at(*server_, "/api/x")));
  auto polls = [] { return control::callsOf("main_get_http_status").size(); };
  ASSERT_TRUE(test_support::pumpUntil([&] { return polls() == 1; }));
  core_answers::awaitCoreAnswers(window());  // the blank answer arrives and the wait starts
  clock_->advance(std::chrono::milliseconds(99));
  // Pumping for a while gives a poll that comes too early the chance to show up before the count
  // is checked.
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(polls(), 1u) << "no poll before 100 ms";
  clock_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return polls() == 2; }));
  // The next wait must have begun before the clock moves, or its 100 ms would be counted from a
  // later moment.
  core_answers::awaitCoreAnswers(window());
  clock_->advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(test_support::pumpUntil([&] { return result->value.has_value(); }));
  EXPECT_EQ(polls(), 3u);
  EXPECT_EQ(result->value->statusCode, 201);
  EXPECT_EQ(result->value->body, "ok");
  // A request without a body reaches the core as null, and the default content type travels as
  // JSON text.
  const auto request = control::callsOf("main_http_request").at(0).values();
  EXPECT_EQ(request[1], "get");
  EXPECT_EQ(request[2], nullptr);
  EXPECT_EQ(request[3], R"({"Content-Type":"application/json"})");
}

TEST_F(RequestRouteTest, UnreadableCoreAnswersFailWithoutShowingTheirSecrets) {
  test_support::UiLog log;
  control::script("main_http_request", Answer{nullptr});
  // The status code is text where a number is needed, so parsing fails while the body already
  // holds a token; neither the error nor the log may repeat it.
  const std::string badStatus = R"({"body":"{\"access_token\":\"tok-secret-1\"}","headers":{},"status_code":"200"})";
  control::script("main_get_http_status", Answer{badStatus});
  try {
    run(http_service::post(window(), at(*server_, "/api/login"), common::getHttpHeaders(window()), "{}"));
    ADD_FAILURE() << "a text status code must fail";
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    // A reverse search limited to position 0 succeeds only if the text begins with this prefix.
    EXPECT_EQ(text.rfind("Failed to parse response: ", 0), 0u) << text;
    EXPECT_EQ(text.find("tok-secret-1"), std::string::npos) << text;
  }
  EXPECT_TRUE(log.contains("Failed to parse response"));
  EXPECT_FALSE(log.contains("tok-secret-1"));
  // A null answer differs from a blank one: blank means keep polling, null ends the request with a
  // fixed message.
  control::script("main_get_http_status", Answer{nullptr});
  try {
    run(http_service::get(window(), at(*server_, "/api/none")));
    ADD_FAILURE() << "no state must fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The HTTP request failed");
  }
}

TEST_F(RequestRouteTest, CoreRequestsToOneAddressRunInTurn) {
  // The 400 ms delay holds the first request open long enough to observe that the second has not
  // been handed to the core.
  server_->http().scriptNext("POST", "/api/turn", {HttpReply{.body = "1", .delay = std::chrono::milliseconds(400)}, HttpReply{.body = "2"}});
  auto first = test_support::startTask(http_service::post(window(), at(*server_, "/api/turn"), std::nullopt, "{}"));
  auto second = test_support::startTask(http_service::post(window(), at(*server_, "/api/turn"), std::nullopt, "{}"));
  ASSERT_TRUE(waitFor([&] { return server_->http().log().size() == 1; }));
  EXPECT_EQ(control::callsOf("main_http_request").size(), 1u) << "the second waits for the first";
  // Both tasks are awaited together, and the bodies "1" and "2" then show that the answers went to
  // their requests in starting order.
  ASSERT_TRUE(waitFor([&] { return first->value && second->value; }));
  EXPECT_EQ(first->value->body, "1");
  EXPECT_EQ(second->value->body, "2");
}

TEST_F(RequestRouteTest, SignedOutTheAuthorisationIsBearerAlone) {
  // The space after Bearer stays even without a token, so the header is present in both states.
  EXPECT_EQ(common::getHttpHeaders(window()), (Headers{{"Authorization", "Bearer "}}));
  setLocalOption("access_token", "t-9");
  EXPECT_EQ(common::getHttpHeaders(window()), (Headers{{"Authorization", "Bearer t-9"}}));
}

}  // namespace
