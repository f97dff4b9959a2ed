// The address-book, group and user pulls against a hostile server, on both routes: answers nested far too deep,
// gzip answers that inflate past the bound, totals whose pages never end, totals of the wrong kind, and answers
// that break off after their headers.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "address_book_fixture.h"
#include "models/account_pages.h"
#include "models/legacy_ab.h"
#include "support/resident_memory.h"

namespace {

using namespace address_book_test;
using Json = nlohmann::ordered_json;

constexpr long long kHugeTotal = 1'000'000'000;
const std::string kTooDeep = "The answer is nested more than 128 levels deep";

std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class HostileServerTest : public AddressBookTest, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    useRoute(GetParam());
    books_->addBook(book("g1", "My address book", true));
  }
  std::string bookError() { return ab().abPullError().get(); }
  std::string groupError() { return group().pullError.get(); }
  models::LegacyAb& legacy() { return dynamic_cast<models::LegacyAb&>(*ab().book("Legacy address book")); }
  void pullLegacy() {
    books_->setLegacyMode(true);
    run(ab().reset());
    pullBooks();
    ASSERT_TRUE(waitFor([&] { return ab().currentAbName.get() == "Legacy address book" && !legacy().pullRunning; }));
  }
  // A full page of the huge total, its entries made by element from first on.
  static HttpReply fullPage(const std::function<Json(int)>& element, int first) {
    Json data = Json::array();
    for (int i = first; i < first + 100; ++i) data.push_back(element(i));
    return HttpReply::json(nlohmann::json::parse(Json{{"total", kHugeTotal}, {"data", data}}.dump()));
  }
};

TEST_P(HostileServerTest, AnAnswerNestedAMillionDeepIsRefusedOnEveryPullAndTheProgramStaysUp) {
  // 2 MB: dumped or copied level by level it would overflow the stack.
  const std::string deep = R"({"error":)" + nested(1'000'000) + "}";
  HttpReply reply;
  reply.body = deep;
  server_->http().scriptNext("POST", "/api/ab/peers", {reply});
  pullBooks();
  EXPECT_EQ(bookError(), tr("pull_ab_failed_tip") + ": " + kTooDeep);

  server_->http().scriptNext("POST", "/api/ab/shared/profiles", {reply});
  run(ab().pullAb(models::ForcePullAb::listAndCurrent));
  EXPECT_EQ(bookError(), tr("pull_ab_failed_tip") + ": " + kTooDeep);

  server_->http().scriptNext("GET", "/api/users", {reply});
  run(group().pull(true));
  EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": " + kTooDeep);

  // The current user's answer is only logged; the user stays signed in.
  server_->http().scriptNext("POST", "/api/currentUser", {reply});
  run(user().refreshCurrentUser());
  EXPECT_EQ(user().userName.get(), "ada");
  EXPECT_EQ(user().networkError.get(), "");

  // The legacy book's document is nested inside a text.
  HttpReply inner = HttpReply::json(nlohmann::json{{"data", nested(1'000'000)}});
  books_->setLegacyMode(true);
  server_->http().scriptNext("GET", "/api/ab", {inner});
  pullLegacy();
  EXPECT_EQ(legacy().pullErrorText.get(), tr("pull_ab_failed_tip") + ": " + kTooDeep);
}

TEST_P(HostileServerTest, AnErrorThatIsNoTextShowsAPlainReason) {
  const struct {
    nlohmann::json error;
    std::string shown;
  } cases[] = {
      {{{"code", 7}, {"why", {"a", "b"}}}, "\"error\" is not a text"},
      {nlohmann::json::array({1, 2}), "\"error\" is not a text"},
      {42, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    server_->http().scriptNext("GET", "/api/users", {HttpReply::json({{"error", c.error}})});
    run(group().pull(true));
    EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": " + c.shown);
  }
}

TEST_P(HostileServerTest, AGzipAnswerIsBoundByItsInflatedSize) {
  // 64 MB of blanks go over the wire as about 64 KB.
  HttpReply bomb;
  bomb.body = account_test::gzipped(R"({"data":")" + std::string(64u << 20, ' ') + R"("})");
  bomb.headers = {{"Content-Encoding", "gzip"}};
  ASSERT_LT(bomb.body.size(), 1u << 20);
  books_->setLegacyMode(true);
  server_->http().scriptNext("GET", "/api/ab", {bomb});
  const norvane_test::ResidentGrowth growth;
  pullLegacy();
  // The core refuses it by itself and reports no state, as for any request that failed.
  const std::string reason = GetParam() == Route::core ? "The HTTP request failed" : "The answer is larger than 32 MB";
  EXPECT_EQ(legacy().pullErrorText.get(), tr("pull_ab_failed_tip") + ": " + reason);
  // Inflating stops at the bound: no more than twice the bound is ever held, never the whole 64 MB and a copy.
  if (!norvane_test::kFreedMemoryIsKept) EXPECT_LE(growth.peakBytes(), size_t{64} << 20);

  // A gzip answer within the bound reads the same on both routes.
  books_->setLegacyDocument("ada", Json{{"tags", {"t"}}, {"peers", {{{"id", "7"}}}}}.dump(), std::nullopt);
  run(ab().pullAb(models::ForcePullAb::current));
  ASSERT_TRUE(waitFor([&] { return !legacy().pullRunning; }));
  EXPECT_EQ(legacy().pullErrorText.get(), "");
  ASSERT_EQ(legacy().abPeers->size(), 1u);
  EXPECT_EQ(legacy().abPeers->at(0).id.toStdString(), "7");
}

TEST_P(HostileServerTest, FullPagesThatBringNothingNewEndThePull) {
  const auto peer = [](int i) { return Json{{"id", std::to_string(1000 + i % 100)}}; };
  const auto user = [](int i) { return Json{{"name", "user " + std::to_string(i % 100)}}; };
  std::vector<HttpReply> same;
  for (int page = 0; page < 5; ++page) same.push_back(fullPage(peer, page * 100));
  server_->http().scriptNext("POST", "/api/ab/peers", same);
  pullBooks();
  EXPECT_EQ(requestsTo("/api/ab/peers").size(), 2u);
  EXPECT_EQ(ab().current().abPeers->size(), 100u);
  same.clear();
  for (int page = 0; page < 5; ++page) same.push_back(fullPage(user, page * 100));
  server_->http().scriptNext("GET", "/api/users", same);
  run(group().pull(true));
  EXPECT_EQ(requestsTo("/api/users").size(), 2u);
  EXPECT_EQ(group().users.size(), 100u);
  EXPECT_EQ(groupError(), "");
}

TEST_P(HostileServerTest, APullKeepsAtMostTheMostEntriesAndSaysTheListWasCut) {
  const size_t pages = account_pages::kMostEntries / 100;
  const auto pagesOf = [&](const std::function<Json(int)>& element) {
    std::vector<HttpReply> replies;
    for (size_t page = 0; page < pages + 5; ++page) replies.push_back(fullPage(element, static_cast<int>(page) * 100));
    return replies;
  };
  // A thousand requests take their time on a loaded machine: the waits are long.
  constexpr std::chrono::seconds kBound(180);
  server_->http().scriptNext("POST", "/api/ab/peers", pagesOf([](int i) { return Json{{"id", std::to_string(1000000 + i)}}; }));
  runLong(ab().pullAb(models::ForcePullAb::listAndCurrent), kBound);
  ASSERT_TRUE(waitLongFor([&] { return !ab().currentAbName.get().empty() && !ab().current().pullRunning; }, kBound));
  EXPECT_EQ(requestsTo("/api/ab/peers").size(), pages);
  EXPECT_EQ(ab().current().abPeers->size(), account_pages::kMostEntries);
  EXPECT_EQ(bookError(), tr("list_cut_tip"));
  server_->http().dropScript("POST", "/api/ab/peers");

  server_->http().scriptNext("GET", "/api/peers", pagesOf([](int i) { return Json{{"id", std::to_string(1000000 + i)}}; }));
  runLong(group().pull(true), kBound);
  EXPECT_EQ(requestsTo("/api/peers").size(), pages);
  EXPECT_EQ(group().peers->size(), account_pages::kMostEntries);
  EXPECT_EQ(groupError(), tr("list_cut_tip"));
  server_->http().dropScript("GET", "/api/peers");
}

TEST_P(HostileServerTest, ATotalOfTheWrongKindShowsTheProjectsOwnReason) {
  const std::string reason = "total is not an integer";
  for (const nlohmann::json& total : {nlohmann::json("many"), nlohmann::json(1.5), nlohmann::json::array()}) {
    SCOPED_TRACE(total.dump());
    const HttpReply reply = HttpReply::json({{"total", total}, {"data", nlohmann::json::array({{{"name", "x"}}})}});
    server_->http().scriptNext("GET", "/api/users", {reply});
    run(group().pull(true));
    EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": " + reason);
    server_->http().scriptNext("POST", "/api/ab/shared/profiles", {reply});
    run(ab().pullAb(models::ForcePullAb::listAndCurrent));
    EXPECT_EQ(bookError(), tr("pull_ab_failed_tip") + ": " + reason);
  }
}

TEST_P(HostileServerTest, AnAnswerThatBreaksOffAfterItsHeadersIsAFailureWithItsReason) {
  Json data = Json::array();
  for (int i = 0; i < 50; ++i) data.push_back(Json{{"name", "partial user " + std::to_string(i)}});
  HttpReply cut = HttpReply::json(nlohmann::json::parse(Json{{"total", 50}, {"data", data}}.dump()));
  cut.cutAfter = cut.body.size() / 3;
  server_->http().scriptNext("GET", "/api/users", {cut});
  run(group().pull(true));
  const std::string reason =
      GetParam() == Route::core ? "The HTTP request failed" : "The server closed the connection before the answer's end";
  EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": " + reason);
  EXPECT_TRUE(group().users.empty()) << "nothing of the partial body is taken";
}

TEST_P(HostileServerTest, ReadingALargeAnswerCostsAFewTimesItsSizeAndLeavesLittleBehind) {
  if (norvane_test::kFreedMemoryIsKept) GTEST_SKIP() << "the sanitizer's quarantine keeps what was freed";
  constexpr size_t kField = 31u << 20;
  struct List {
    const char* method;
    const char* path;
    std::function<Json(const std::string&)> element;
    bool books;
  };
  const List lists[] = {
      {"POST", "/api/ab/peers", [](const std::string& big) { return Json{{"id", "1"}, {"note", big}}; }, true},
      {"GET", "/api/users", [](const std::string& big) { return Json{{"name", "u"}, {"display_name", big}}; }, false},
      {"GET", "/api/peers", [](const std::string& big) { return Json{{"id", "2"}, {"note", big}}; }, false},
  };
  const auto script = [&](const List& list) {
    HttpReply reply;
    reply.body = Json{{"total", 1}, {"data", {list.element(std::string(kField, 'n'))}}}.dump();
    // Sent from the reply itself, piece by piece: the server holds no copy of its own.
    reply.framing = account_test::Framing::chunked;
    server_->http().scriptNext(list.method, list.path, {std::move(reply)});
  };
  const auto pull = [&](const List& list) {
    if (list.books) {
      run(ab().pullAb(models::ForcePullAb::current));
      ASSERT_TRUE(waitFor([&] { return !ab().current().pullRunning; }));
      EXPECT_EQ(bookError(), tr("pull_ab_failed_tip") + ": \"note\" is longer than 1024 KB");
    } else {
      run(group().pull(true));
      EXPECT_NE(groupError().find("\" is longer than 1024 KB"), std::string::npos) << groupError();
    }
  };
  // What the first large answer sets up for good (the allocator's arenas, the transports' buffers) is not counted.
  pullBooks();
  script(lists[0]);
  pull(lists[0]);
  for (const List& list : lists) {
    SCOPED_TRACE(list.path);
    script(list);
    const norvane_test::ResidentGrowth measured;
    const size_t before = measured.startBytes();
    pull(list);
    const size_t growth = measured.peakBytes();
    std::cout << list.path << ": reading a " << (kField >> 20) << " MB field grew the resident memory by at most "
              << (growth >> 20) << " MB\n";
    // The core's own transport is not the program's: its copies are the stand-in's.
    if (GetParam() == Route::uiClient) EXPECT_LE(growth, 4 * kField);
    // What was read goes back once the pull has ended.
    EXPECT_TRUE(waitFor([&] { return norvane_test::residentBytes() <= before + (30u << 20); }))
        << "resident " << (norvane_test::residentBytes() >> 20) << " MB after the pull, " << (before >> 20) << " MB before";
  }
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, HostileServerTest, ::testing::Values(Route::core, Route::uiClient), routeName);

}  // namespace
