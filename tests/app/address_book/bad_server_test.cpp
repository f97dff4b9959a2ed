// The address-book and group pulls against a server that answers badly: totals its pages never fill,
// answers and fields too large to read, and garbage or long failures shown as one short line.
#include <gtest/gtest.h>

#include <functional>

#include "address_book_fixture.h"
#include "common/server_error_text.h"

namespace {

using namespace address_book_test;
using Json = nlohmann::ordered_json;

// Far above the entries any script here holds, so a pull that trusted the total would keep asking
// for pages.
constexpr long long kHugeTotal = 1'000'000'000;

// Seeds one personal book, because a pull of peers needs a current book to pull for.
class BadServerTest : public AddressBookTest {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    books_->addBook(book("g1", "My address book", true));
  }
  // A page of entries made by element from first on, announcing the huge total.
  static HttpReply page(int entries, const std::function<Json(int)>& element, int first = 0) {
    Json data = Json::array();
    for (int i = first; i < first + entries; ++i) data.push_back(element(i));
    // The dump and parse turn the ordered value into a plain nlohmann::json for the reply.
    return HttpReply::json(nlohmann::json::parse(Json{{"total", kHugeTotal}, {"data", data}}.dump()));
  }
  std::string groupError() { return group().pullError.get(); }
  // Reads the text of whichever book is current, so a pull must have chosen one first.
  std::string bookError() { return ab().current().pullErrorText.get(); }
};

// One list the models read page by page. The element function turns a running index into an entry,
// so different indexes give different entries.
struct PagedRoute {
  const char* method;
  const char* path;
  std::function<Json(int)> element;
  bool books;  // pulled by the address-book model, else by the group model
};

const std::vector<PagedRoute>& pagedRoutes() {
  static const std::vector<PagedRoute> routes = {
      {"POST", "/api/ab/shared/profiles",
       [](int i) { return Json{{"guid", "s" + std::to_string(i)}, {"name", "shared " + std::to_string(i)}, {"rule", 1}}; }, true},
      {"POST", "/api/ab/peers", [](int i) { return Json{{"id", std::to_string(1000 + i)}}; }, true},
      {"GET", "/api/device-group/accessible", [](int i) { return Json{{"name", "group " + std::to_string(i)}}; }, false},
      {"GET", "/api/users", [](int i) { return Json{{"name", "user " + std::to_string(i)}}; }, false},
      {"GET", "/api/peers", [](int i) { return Json{{"id", std::to_string(2000 + i)}}; }, false},
  };
  return routes;
}

// Every shape scripts five pages, more than a pull should ask for, so one request too many shows
// in the count. With pages of 100, a first page of 40 is short and ends the pull after one
// request, a full page followed by an empty one takes two, and 100, 100, 7 takes three.
TEST_F(BadServerTest, APullStopsAtTheFirstShortOrEmptyPageWhateverTheTotal) {
  struct Shape {
    const char* name;
    std::vector<int> entries;  // of the pages the server would go on giving
    size_t asked;
  };
  const Shape shapes[] = {
      {"short first page", {40, 40, 40, 40, 40}, 1},
      {"full, then empty", {100, 0, 0, 0, 0}, 2},
      {"full, full, then short", {100, 100, 7, 7, 7}, 3},
  };
  for (const PagedRoute& route : pagedRoutes()) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(route.path) + ": " + shape.name);
      // Page n starts at index n * 100 even when the pages are short, so the third page begins at
      // 200 and no entry repeats an earlier one.
      std::vector<HttpReply> pages;
      // Each page brings entries of its own.
      for (int entries : shape.entries) pages.push_back(page(entries, route.element, static_cast<int>(pages.size()) * 100));
      server_->http().scriptNext(route.method, route.path, pages);
      // The count below must cover this pull alone, not those of the shapes before it.
      server_->http().clearLog();
      if (route.books) {
        run(ab().reset());
        pullBooks();
      } else {
        run(group().pull(true));
      }
      EXPECT_EQ(requestsTo(route.path).size(), shape.asked);
      // At most three of the five scripted pages are used. The rest must go, or the next shape
      // would be answered with them.
      server_->http().dropScript(route.method, route.path);
    }
  }
}

TEST_F(BadServerTest, AnAnswerOverTheBoundIsRefusedAndAFieldOverItMakesABadRecord) {
  // 40 MB is above the 32 MB bound on a whole answer, so the answer is refused before its record
  // counts for anything.
  const std::string bigNote(40u << 20, 'n');
  const std::string longNote((64u << 10) + 1, 'n');
  struct Case {
    const char* name;
    Route route;
    HttpReply reply;
    std::string error;
    // For example, peer 1 is kept when the note of peer 2 fails, while a failure in the only peer
    // leaves none.
    size_t kept;  // the peers read before the failure stay, as with any bad record
  };
  const Case cases[] = {
      {"a 40 MB field, UI client", Route::uiClient,
       HttpReply::json(nlohmann::json{{"total", 1}, {"data", {{{"id", "1"}, {"note", bigNote}}}}}),
       "The answer is larger than 32 MB", 0},
      // The core refuses it by itself and reports no state, as for any request that failed.
      {"a 40 MB field, core route", Route::core,
       HttpReply::json(nlohmann::json{{"total", 1}, {"data", {{{"id", "1"}, {"note", bigNote}}}}}),
       "The HTTP request failed", 0},
      {"a note of 64 KB and one byte", Route::uiClient,
       HttpReply::json(nlohmann::json{{"total", 2}, {"data", {{{"id", "1"}}, {{"id", "2"}, {"note", longNote}}}}}),
       "\"note\" is longer than 64 KB", 1},
      {"an alias of 64 KB and one byte", Route::uiClient,
       HttpReply::json(nlohmann::json{{"total", 1}, {"data", {{{"id", "1"}, {"alias", longNote}}}}}),
       "\"alias\" is longer than 64 KB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the route is set before any request, and the bad reply is scripted only
    // after pullBooks, whose own pull of the peers would otherwise use it up. The forced pull of
    // the current book then meets the bad reply.
    useRoute(c.route);
    run(ab().reset());
    pullBooks();
    server_->http().scriptNext("POST", "/api/ab/peers", {c.reply});
    run(ab().pullAb(models::ForcePullAb::current));
    // The book's pull may run on after the call returns, so its error and peers are read only once
    // it has ended.
    ASSERT_TRUE(waitFor([&] { return !ab().current().pullRunning; }));
    EXPECT_EQ(bookError(), tr("pull_ab_failed_tip") + ": " + c.error);
    EXPECT_EQ(ab().current().abPeers->size(), c.kept);
  }
  // The same bound holds for the group's pages.
  useRoute(Route::uiClient);
  server_->http().scriptNext("GET", "/api/users", {HttpReply::json(nlohmann::json{{"total", 1}, {"data", {{{"name", "u"}, {"email", bigNote}}}}})});
  run(group().pull(true));
  EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": The answer is larger than 32 MB");
  server_->http().scriptNext("GET", "/api/users", {HttpReply::json(nlohmann::json{{"total", 1}, {"data", {{{"name", longNote}}}}})});
  run(group().pull(true));
  EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": \"name\" is longer than 64 KB");
}

// Failures are reduced to one line before they reach the pane. A body that is no JSON is a failure
// even with status 200 and is shown behind the status and its phrase, while an "error" text in a
// JSON answer stands alone. Passwords and tokens are starred out, also where HTML writes the
// separator as "&amp;".
TEST_F(BadServerTest, GarbageAndLongFailuresShowAsOneShortLine) {
  const std::string lines = "first line\r\n\tsecond   line\n" + std::string(500, 'x');
  // Each run of blanks and line breaks becomes one space, so the opening words take 23 characters.
  // 97 of the 500 x's fill the line up to 120, and the ellipsis comes on top of that.
  const std::string shownBody = "first line second line " + std::string(120 - 23, 'x') + "…";
  struct Case {
    const char* name;
    HttpReply reply;
    std::string error;
  };
  const Case cases[] = {
      {"garbage with 200", HttpReply{.status = 200, .body = lines, .contentType = "text/plain"}, "HTTP 200, OK: " + shownBody},
      {"500 with a long body", HttpReply{.status = 500, .body = lines, .contentType = "text/html"},
       "HTTP 500, Internal Server Error: " + shownBody},
      {"empty 200", HttpReply{.status = 200, .body = "", .contentType = "text/plain"}, "HTTP 200, OK: empty answer"},
      {"a long error of its own", HttpReply::json({{"error", lines}}), shownBody},
      {"a secret in the body", HttpReply{.status = 502, .body = "see kestrio://1?password=p", .contentType = "text/plain"},
       "HTTP 502, Bad Gateway: see kestrio://1?password=***"},
      {"secrets in an HTML body", HttpReply{.status = 500, .body = "<p>token=t1&amp;password=p2</p>", .contentType = "text/html"},
       "HTTP 500, Internal Server Error: <p>token=***&amp;password=***</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->http().scriptNext("GET", "/api/users", {c.reply});
    run(group().pull(true));
    EXPECT_EQ(groupError(), tr("pull_group_failed_tip") + ": " + c.error);
  }
}

// The limit is 120 characters after blanks are joined and trimmed. 120 y's stay whole and 121 are
// cut. In 119 y's, a blank and z, the cut falls just behind the blank, which is dropped too,
// leaving 119 before the ellipsis. In the last row the two-byte é and 119 e's make 120 characters
// in 121 bytes, so a cut by bytes would lose an e.
TEST(ServerErrorText, OneLineCutsByCharactersAndJoinsBlanks) {
  const struct {
    std::string given, shown;
  } cases[] = {
      {"", ""},
      {"  \n\t ", ""},
      {" a \r\n b ", "a b"},
      {std::string(120, 'y'), std::string(120, 'y')},
      {std::string(121, 'y'), std::string(120, 'y') + "…"},
      {std::string(119, 'y') + " z", std::string(119, 'y') + "…"},
      {std::string(130, '\xC3') , std::string(120, '\xC3') + "…"},  // stray bytes count one each
      {"\xC3\xA9" + std::string(119, 'e') + "\xE2\x82\xAC\xE2\x82\xAC", "\xC3\xA9" + std::string(119, 'e') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::oneLineText(c.given), c.shown) << c.given.substr(0, 20);
  // With an empty body the line ends after the phrase, with no colon. A status without a known
  // phrase still gets a readable one.
  EXPECT_EQ(common::serverErrorText(404, ""), "HTTP 404, Not Found");
  EXPECT_EQ(common::serverErrorText(599, "x"), "HTTP 599, Unknown Status: x");
}

}  // namespace
