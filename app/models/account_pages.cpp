/*
 * Fetches a paged list one page after another. fetchPages builds each address with pageUrl, awaits
 * send and hands the response to read, then stops at the end of the list, at a page that adds
 * nothing or at the entry limit. readListPage does the reading for answers with "total" and
 * "data", leaving it to take whether an element counts.
 */
#include "models/account_pages.h"

#include "common/server_error_text.h"
#include "common/tovs/record_bounds.h"
#include "engine/lifetime_guard.h"
#include "utils/freed_memory.h"

namespace account_pages {

using account_answer::Json;
using account_answer::RequestFailed;

// Only scheme, host, port and path are carried over, so a query or fragment in base is dropped.
QUrl pageUrl(const QUrl& base, long long page, const QueryItems& more) {
  QUrl url;
  url.setScheme(base.scheme());
  url.setHost(base.host());
  url.setPort(base.port());
  url.setPath(base.path());
  QString query = "current=" + QString::number(page) + "&pageSize=" + QString::number(kPageSize);
  for (const auto& [key, value] : more) {
    // Encoding keeps a value from splitting the query: "a&b" becomes "a%26b". The encoded bytes
    // are ASCII, so fromLatin1 loses nothing.
    query += "&" + QString::fromLatin1(QUrl::toPercentEncoding(key)) + "=" + QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  url.setQuery(query);
  return url;
}

// With a page size of 100 and a total of 250, page 2 asks for another since 200 < 250, and page 3
// does not. A page that is not full ends the fetch whatever the total says.
bool asksNextPage(long long page, long long total, size_t entries) {
  return page * kPageSize < total && entries >= static_cast<size_t>(kPageSize);
}

PageRead readListPage(const http_service::Response& response, const std::function<bool(const Json&)>& take) {
  std::string decoded;
  const Json answer =
      account_answer::decode(common::decodedBody(response, decoded), response.statusCode, account_answer::Shape::object,
                             tovs::kMostPictureTextBytes);
  // Checked before the status so that the server's own error text wins, and so that an "error"
  // member fails a 200 answer too.
  if (auto error = answer.find("error"); error != answer.end()) throw RequestFailed(account_answer::errorText(*error));
  if (response.statusCode != 200) throw RequestFailed(common::serverErrorText(response.statusCode, response.body));
  PageRead page;
  auto total = answer.find("total");
  // Without a total the data is not read, and the empty page ends the fetch.
  if (total == answer.end()) return page;
  page.total = account_answer::totalOf(*total);
  if (auto data = answer.find("data"); data != answer.end() && data->is_array()) {
    // entries counts all elements, to recognise a short page; added counts only those take
    // accepted, to detect a lack of progress.
    page.entries = data->size();
    for (const Json& element : *data) {
      if (take(element)) ++page.added;
    }
  }
  return page;
}

QCoro::Task<Fetched> fetchPages(engine::Engine& window, QUrl base, QueryItems more,
                                std::function<QCoro::Task<http_service::Response>(QUrl)> send,
                                std::function<PageRead(const http_service::Response&)> read) {
  auto alive = engine::guard(window);
  // What the pages' answers took goes back to the system however the fetch ends, while the window lives.
  struct ReleaseAfter {
    // The destructor also runs when an exception leaves the coroutine, perhaps after the window is
    // gone, so it checks its own guard before using the raw pointer.
    engine::LifetimeGuard alive;
    engine::Engine* window;
    ~ReleaseAfter() {
      if (alive.alive()) utils::releaseFreedMemorySoon(*window);
    }
  } release{engine::guard(window), &window};
  long long total = 0;
  size_t held = 0;
  for (long long page = 1;; ++page) {
    const http_service::Response response = co_await alive(send(pageUrl(base, page, more)));
    const PageRead got = read(response);
    held += got.added;
    // The first total that is not 0 stays.
    if (total == 0 && got.total) total = *got.total;
    // A page that brings nothing new would only be asked for again.
    if (!asksNextPage(page, total, got.entries) || got.added == 0) co_return Fetched::whole;
    // Tested after the end of the list, so a list that finishes on reaching the limit is still
    // whole. The last page is counted in full, so held may exceed the limit.
    if (held >= kMostEntries) co_return Fetched::cut;
  }
}

}  // namespace account_pages
