// The address-book model against the local account server: which books a server offers, the pulls with
// their pages and headers, every write's request, the answer decoder and the steps after a change.
#include <gtest/gtest.h>

#include <functional>

#include "libkestrio/ab_caches.h"
#include "models/ab.h"
#include "models/ab_model.h"
#include "models/ab_profile.h"
#include "models/platform_model.h"
#include "address_book_fixture.h"

namespace {

using namespace address_book_test;
using Json = nlohmann::ordered_json;

bridge::KestrioImpl& core(engine::Engine& window) { return models::platformFFI(window).ffiBind(); }

class AbModelTest : public AddressBookTest {};

TEST_F(AbModelTest, ALegacyServerLeavesOnlyTheCurrentLegacyBook) {
  struct Case {
    const char* name;
    std::function<void(account_test::AddressBookServer&, account_test::LocalHttpServer&)> arrange;
  };
  // Two signs mark a server as legacy: the personal-book request answered with 404, or answered
  // without a guid.
  const std::vector<Case> cases = {
      {"404 on the personal book", [](auto& books, auto&) { books.setLegacyMode(true); }},
      {"no guid", [](auto&, auto& http) { http.scriptNext("POST", "/api/ab/personal", {HttpReply::json(Json::object())}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(ab().reset());
    c.arrange(*books_, server_->http());
    pullBooks();
    EXPECT_TRUE(waitFor([&] { return ab().currentAbName.get() == "Legacy address book"; }));
    EXPECT_EQ(ab().addressBookNames(), std::vector<std::string>{"Legacy address book"});
    EXPECT_TRUE(ab().legacyAbMode.get());
    // Undone for the next case, which would otherwise be legacy by the 404 and never test its own
    // sign.
    books_->setLegacyMode(false);
  }
}

TEST_F(AbModelTest, AServerWithoutSharedBooksGivesOnlyThePersonalOneWithoutErrorOrLimit) {
  books_->setSharedBooks(false);
  pullBooks();
  EXPECT_EQ(ab().addressBookNames(), std::vector<std::string>{"My address book"});
  EXPECT_EQ(ab().currentAbName.get(), "My address book");
  EXPECT_EQ(ab().abPullError().get(), "");
  // 0 stands for no limit, so isFull() must treat it apart: a plain count >= 0 would call even an
  // empty book full.
  EXPECT_EQ(ab().maxPeersPerAb, 0);
  EXPECT_FALSE(ab().current().isFull());
}

TEST_F(AbModelTest, ProfilesArePagedAndASharedMyAddressBookReplacesThePersonalOne) {
  // 249 books here and one below make 250 profiles, which at 100 a page need three requests: 100,
  // 100 and 50.
  for (int i = 0; i < 249; ++i) books_->addBook(book("s" + std::to_string(i), "shared " + std::to_string(i), false));
  books_->addBook(book("shared-my", "My address book", false, 1));
  pullBooks();
  const auto pages = requestsTo("/api/ab/shared/profiles");
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].target, "/api/ab/shared/profiles?current=" + std::to_string(i + 1) + "&pageSize=100");
  }
  // The personal book would make it 251; the shared one with the same name takes its place.
  EXPECT_EQ(ab().addressBookNames().size(), 250u);
  auto* mine = dynamic_cast<models::Ab*>(ab().book("My address book").get());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->bookProfile.guid, "shared-my");
  EXPECT_FALSE(mine->isWritable()) << "the shared profile's rule 1 holds";
}

TEST_F(AbModelTest, TheLastChosenBookIsRestoredOrTheListFallsBack) {
  books_->addBook(book("t1", "team", false));
  for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::string>>{{"team", "team"}, {"gone", "My address book"}}) {
    SCOPED_TRACE(stored);
    run(ab().reset());
    // Stored after the reset and before the pull, which is the step that reads it. A name that no
    // book has falls back to the personal book.
    run(core(window()).setLocalUiOption("current-ab-name", stored));
    pullBooks();
    EXPECT_TRUE(waitFor([&] { return ab().currentAbName.get() == expected; }));
  }
}

TEST_F(AbModelTest, PeersAndTagsArePulledPageByPageWithTheBookAddressEncoded) {
  // The slash and the signs after the 1 would change the meaning of a URL if sent raw, so p/1?#%
  // has to become p%2F1%3F%23%25, in the query for peers and in the path for tags.
  account_test::SeedBook mine = book("p/1?#%", "My address book", true);
  for (int i = 0; i < 250; ++i) mine.peers.push_back(peer(std::to_string(1000 + i)));
  mine.tags = {Json{{"name", "a"}, {"color", 4282949114u}}};
  books_->addBook(mine);
  pullBooks();
  const auto pages = requestsTo("/api/ab/peers");
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].target, "/api/ab/peers?current=" + std::to_string(i + 1) + "&pageSize=100&ab=p%2F1%3F%23%25");
    EXPECT_EQ(pages[i].method, "POST");
    EXPECT_EQ(pages[i].header("Authorization"), "Bearer " + token_);
    EXPECT_EQ(pages[i].header("Content-Type"), "application/json");
    // The page requests are POSTs without a body, and still state a length of 0.
    EXPECT_EQ(pages[i].header("Content-Length"), "0");
    EXPECT_EQ(pages[i].body, "");
  }
  const auto tags = requestsTo("/api/ab/tags/");
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].target, "/api/ab/tags/p%2F1%3F%23%25");
  EXPECT_EQ(ab().current().abPeers->size(), 250u);
  EXPECT_EQ(ab().current().abTags, std::vector<std::string>{"a"});
  EXPECT_EQ(ab().getCurrentAbTagColor("a"), 4282949114u) << "a colour above INT32_MAX survives";
  // Untagged is not in the book's tag list, yet it has a fixed colour.
  EXPECT_EQ(ab().getCurrentAbTagColor("Untagged"), 0xFF489DFAu);
}

TEST_F(AbModelTest, APeerSeenTwiceKeepsItsFirstPlaceWithTheLaterData) {
  books_->addBook(book("g1", "My address book", true));
  // The claimed total of 150 goes beyond one page of 100. The two pages hold 100 and 2 entries,
  // but id 1 comes twice, so 101 peers remain.
  const auto page = [&](std::vector<Json> peers) { return HttpReply::json({{"total", 150}, {"data", peers}}); };
  // A full first page, so that the second is asked for.
  std::vector<Json> first{peer("1", "old")};
  for (int i = 2; i <= 100; ++i) first.push_back(peer(std::to_string(i)));
  server_->http().scriptNext("POST", "/api/ab/peers", {page(first), page({peer("101"), peer("1", "new")})});
  pullBooks();
  const auto& peers = *ab().current().abPeers;
  ASSERT_EQ(peers.size(), 101u);
  EXPECT_EQ(peers[0].id, "1");
  EXPECT_EQ(peers[0].hostname, "new");
  EXPECT_EQ(peers[1].id, "2");
  EXPECT_EQ(peers[100].id, "101");
}

TEST_F(AbModelTest, EveryWriteSendsItsMethodPathAndCompactBody) {
  account_test::SeedBook mine = book("g1", "My address book", true);
  mine.peers = {peer("1")};
  mine.tags = {Json{{"name", "a"}, {"color", 1}}};
  books_->addBook(mine);
  pullBooks();
  struct Case {
    const char* name;
    std::function<QCoro::Task<bool>(models::AbModel&)> write;
    std::string method, target, body;
  };
  // The order matters, since the cases share one book: rename turns a into b, the next case
  // deletes b, and the peer is deleted last because the earlier writes need it.
  const std::vector<Case> cases = {
      {"tags", [](auto& m) { return m.changeTagForPeers({"1"}, {"a"}); }, "PUT", "/api/ab/peer/update/g1", R"({"id":"1","tags":["a"]})"},
      {"alias", [](auto& m) { return m.changeAlias("1", "al"); }, "PUT", "/api/ab/peer/update/g1", R"({"id":"1","alias":"al"})"},
      {"note", [](auto& m) { return m.changeNote("1", "n"); }, "PUT", "/api/ab/peer/update/g1", R"({"id":"1","note":"n"})"},
      {"hash", [](auto& m) { return m.changePersonalHashPassword("1", "h"); }, "PUT", "/api/ab/peer/update/g1", R"({"id":"1","hash":"h"})"},
      {"colour", [](auto& m) { return m.setTagColor("a", 4282949114u); }, "PUT", "/api/ab/tag/update/g1", R"({"name":"a","color":4282949114})"},
      {"rename", [](auto& m) { return m.renameTag("a", "b"); }, "PUT", "/api/ab/tag/rename/g1", R"({"old":"a","new":"b"})"},
      {"delete tag", [](auto& m) { return m.deleteTag("b"); }, "DELETE", "/api/ab/tag/g1", R"(["b"])"},
      {"delete peers", [](auto& m) { return m.deletePeers({"1"}); }, "DELETE", "/api/ab/peer/g1", R"(["1"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves the write at index 0 of the log and its pull right behind it.
    server_->http().clearLog();
    EXPECT_EQ(run(c.write(ab())), true);
    const auto log = server_->http().log();
    ASSERT_GE(log.size(), 3u) << "the write, then a quiet pull of peers and tags";
    EXPECT_EQ(log[0].method, c.method);
    EXPECT_EQ(log[0].target, c.target);
    // Compared as text, so key order and the lack of blanks count too.
    EXPECT_EQ(log[0].body, c.body);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token_);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[1].path(), "/api/ab/peers");
  }
  // The server's own book shows that the last case took effect and was not just sent.
  EXPECT_TRUE(books_->book("g1").peers.empty());
  server_->http().clearLog();
  EXPECT_EQ(run(ab().addTags({"Untagged", "t"})), true);
  ASSERT_FALSE(server_->http().log().empty());
  EXPECT_EQ(server_->http().log()[0].target, "/api/ab/tag/add/g1");
  EXPECT_EQ(Json::parse(server_->http().log()[0].body)["name"], "t") << "Untagged is never sent";
}

TEST_F(AbModelTest, TheWriteDecoderNamesEachFailure) {
  const struct {
    int status;
    // An empty result means success, and just an empty body with 200 gives it here. With a failing
    // status the text is built from the code and its reason phrase, with the body added after a
    // colon if there is one. With 200 an error entry gives its text, {} gives the text null, and a
    // list is handed back as it came.
    std::string body, expected;
  } cases[] = {{200, "", ""},        {200, "{}", "null"}, {500, "", "HTTP 500, Internal Server Error"},
               {400, "oops", "HTTP 400, Bad Request: oops"},
               {200, R"({"error":"x"})", "x"}, {200, "[1]", "[1]"}};
  for (const auto& c : cases) {
    http_service::Response response;
    response.statusCode = c.status;
    response.body = c.body;
    EXPECT_EQ(models::ab_model::_jsonDecodeActionResp(response), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(AbModelTest, AddingRespectsTheLimitAndDropsTheKeyTheBookKindKeepsNot) {
  // Room for one more: the personal book starts with one peer, so adding 9 fills it and adding 5
  // is refused.
  books_->setMaxPeersPerBook(2);
  account_test::SeedBook mine = book("g1", "My address book", true);
  mine.peers = {peer("1")};
  books_->addBook(mine);
  books_->addBook(book("t1", "team", false, 3));
  pullBooks();
  EXPECT_EQ(ab().maxPeersPerAb, 2);
  // One peer with both secrets shows the split: a personal book sends the hash and drops the
  // password, a shared book does the reverse.
  const Json both{{"id", "9"}, {"password", "pw"}, {"hash", "h"}};
  server_->http().clearLog();
  // The inner optional is the answer to the caller: empty for success, otherwise the message that
  // names the failure.
  EXPECT_EQ(*run(ab().addPeersTo({both}, "My address book")), std::optional<std::string>());
  auto adds = requestsTo("/api/ab/peer/add/");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].target, "/api/ab/peer/add/g1");
  EXPECT_EQ(adds[0].body, R"({"id":"9","hash":"h"})");
  server_->http().clearLog();
  EXPECT_EQ(*run(ab().addPeersTo({both}, "team")), std::optional<std::string>());
  adds = requestsTo("/api/ab/peer/add/");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].body, R"({"id":"9","password":"pw"})");
  server_->http().clearLog();
  EXPECT_EQ(*run(ab().addIdToCurrent("5", "", "", {}, "")), std::optional<std::string>(tr("exceed_max_devices")));
  EXPECT_TRUE(requestsTo("/api/ab/peer/add/").empty()) << "a full book sends nothing";
  // The book is still full here, so the check for an existing id comes before the check of the
  // limit.
  EXPECT_EQ(*run(ab().addIdToCurrent("1", "", "", {}, "")),
            std::optional<std::string>("1 already exists in address book My address book"));
  EXPECT_EQ(*run(ab().addPeersTo({Json{{"id", "7"}}}, "X")), std::optional<std::string>("no such addressbook: X"));
  // Set in the model only, since the clash is found in the local list and the rename ends before a
  // request.
  ab().current().abTags = {"a", "b"};
  EXPECT_EQ(run(ab().renameTag("a", "b")), false);
  EXPECT_TRUE(requestsTo("/api/ab/tag/rename/").empty()) << "Tag b already exists";
}

TEST_F(AbModelTest, AChangeIsPulledAgainQuietlyAndCachedWithAFullSyncPending) {
  books_->addBook(book("g1", "My address book", true));
  pullBooks();
  // Cleared first, because the flag may already be set and the test needs to see the change set
  // it.
  ab().fullRecentSyncPending = false;
  server_->http().clearLog();
  ASSERT_EQ(*run(ab().addIdToCurrent("42", "al", "", {}, "")), std::optional<std::string>());
  EXPECT_EQ(requestsTo("/api/ab/peers").size(), 1u);
  EXPECT_TRUE(ab().fullRecentSyncPending);
  ASSERT_EQ(ab().current().abPeers->size(), 1u);
  // The quotes keep the search to the whole id, so 42 inside a longer number does not match.
  EXPECT_TRUE(waitFor([] { return kestrio::standin::control::abCache().find("\"42\"") != std::string::npos; }));
  EXPECT_EQ(ab().current().loadingIndicator.get(), false) << "the re-pull is quiet";
}

TEST_F(AbModelTest, A401OnAListRequestOrABookFetchSignsOut) {
  // The first 401 meets the request for the list, the second a fetch of peers after the list has
  // come; each has to lead to the same sign-out.
  const std::vector<std::pair<const char*, const char*>> routes = {{"list", "/api/ab/personal"}, {"book", "/api/ab/peers"}};
  books_->addBook(book("g1", "My address book", true));
  for (const auto& [name, path] : routes) {
    SCOPED_TRACE(name);
    // The round before cleared the token, the stored user and the name, so all three are set
    // again.
    setLocalOption("access_token", token_);
    setLocalOption("user_info", R"({"name":"ada"})");
    user().userName.set("ada");
    // The recorded calls add up over the rounds, so each round compares with its own starting
    // count.
    const size_t groupClears = control::callsOf("main_clear_group").size();
    const size_t bookClears = control::callsOf("main_clear_ab").size();
    server_->http().scriptNext("POST", path, {HttpReply::json({{"error", "Invalid token"}}, 401)});
    run(ab().pullAb(models::ForcePullAb::listAndCurrent));
    EXPECT_TRUE(waitFor([&] { return user().userName.get().empty(); }));
    EXPECT_TRUE(waitFor([&] { return control::callsOf("main_clear_group").size() > groupClears; }));
    EXPECT_EQ(localOption("access_token"), "");
    EXPECT_EQ(localOption("user_info"), "");
    EXPECT_GT(control::callsOf("main_clear_ab").size(), bookClears);
    EXPECT_TRUE(ab().addressBookNames().empty());
  }
}

}  // namespace
