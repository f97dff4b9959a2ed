#include "models/account_pages.h"

#include "engine/lifetime_guard.h"

namespace account_pages {

QUrl pageUrl(const QUrl& base, long long page, const QueryItems& more) {
  QUrl url;
  url.setScheme(base.scheme());
  url.setHost(base.host());
  url.setPort(base.port());
  url.setPath(base.path());
  QString query = "current=" + QString::number(page) + "&pageSize=" + QString::number(kPageSize);
  for (const auto& [key, value] : more) {
    query += "&" + QString::fromLatin1(QUrl::toPercentEncoding(key)) + "=" + QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  url.setQuery(query);
  return url;
}

bool asksNextPage(long long page, long long total, size_t entries) {
  return page * kPageSize < total && entries >= static_cast<size_t>(kPageSize);
}

QCoro::Task<> fetchPages(engine::Engine& window, QUrl base, QueryItems more,
                         std::function<QCoro::Task<http_service::Response>(QUrl)> send,
                         std::function<PageRead(const http_service::Response&)> read) {
  auto alive = engine::guard(window);
  long long total = 0;
  for (long long page = 1;; ++page) {
    const http_service::Response response = co_await alive(send(pageUrl(base, page, more)));
    const PageRead got = read(response);
    // The first total that is not 0 stays.
    if (total == 0 && got.total) total = *got.total;
    if (!asksNextPage(page, total, got.entries)) co_return;
  }
}

}  // namespace account_pages
