#pragma once
// The account server's paged lists: "<path>?current=<n>&pageSize=100[&<more>]" asked page after page until a
// page comes back short or empty, or the pages reach the total that the first of them announced.
#include <QString>
#include <QUrl>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/http_service.h"

namespace engine {
class Engine;
}

namespace account_pages {

inline constexpr long long kPageSize = 100;

using QueryItems = std::vector<std::pair<QString, QString>>;

// What a page gave: the total it announced (none without "total") and the entries of its "data".
struct PageRead {
  std::optional<long long> total;
  size_t entries = 0;
};

// The base's scheme, host, port and path with "current", "pageSize" and the further items, each encoded.
QUrl pageUrl(const QUrl& base, long long page, const QueryItems& more = {});

// Whether the page after this one is asked for, with the total kept so far (0: none yet).
bool asksNextPage(long long page, long long total, size_t entries);

// Sends the pages in turn; read takes each answer in (and throws to end the fetch with a failure).
QCoro::Task<> fetchPages(engine::Engine& window, QUrl base, QueryItems more,
                         std::function<QCoro::Task<http_service::Response>(QUrl)> send,
                         std::function<PageRead(const http_service::Response&)> read);

}  // namespace account_pages
